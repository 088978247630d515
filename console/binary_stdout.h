#pragma once

// binary_stdout(): makes standard output pass the program's bytes through unchanged.
//
// A transcript is bytes, the same on every platform: code page 866 captions and "\n" line ends.
// Windows' C runtime opens standard output in text mode, which writes "\r\n" for every "\n" and,
// in a console, re-encodes the bytes from a code page of its own choosing; binary_stdout() puts
// it in binary mode, and a console then shows the bytes in its own code page. Elsewhere standard
// output is binary already and it does nothing. Call it before anything is written.
#ifdef _WIN32
void binary_stdout();
#else
inline void binary_stdout() {}
#endif
