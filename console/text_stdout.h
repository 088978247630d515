#pragma once

// text_stdout(): makes standard output write the program's lines as text is written on this
// platform: each "\n" as the platform's newline, every other byte as it is.
//
// A transcript is lines of bytes: captions in code page 866, and values. On Linux and in
// WebAssembly a line of text ends with "\n", which standard output writes as it is, and
// text_stdout() does nothing. On Windows it ends with "\r\n". There the C runtime's text mode, in
// which standard output starts, writes "\r\n" for each "\n" and changes no other byte, to a file
// or a pipe; but to a console it re-encodes the bytes from a code page of its own choosing (under
// Wine, 1252, whatever the console's), which garbles the captions. So where standard output is a
// console, text_stdout() puts it in binary mode: the console then shows the bytes in its own code
// page (866 shows the Cyrillic captions), and a "\n" alone as a line end. Call it before anything
// is written.
#ifdef _WIN32
void text_stdout();
#else
inline void text_stdout() {}
#endif
