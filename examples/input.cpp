// input: reading with >>, which Time defines as a hidden friend, as UsualPoint defines <<: in >> t
// is operator>>(in, t), which reads "hours:minutes" and returns the stream. A read that finds no
// time leaves t as it was and marks the stream failed, and the stream then reads nothing until
// its state is cleared; a read that reaches the end of the input marks it so. The input is a
// string, read through a std::istringstream: the program takes none of its own. It prints
// nothing: run it under tools/roads to see the functions each statement runs, and the values of
// t and of each bool after it.

#include <concepts>
#include <istream>
#include <sstream>

// Time: a time of day, hours and minutes, read as "9:30".
class Time {
  int hours;
  int minutes;

 public:
  Time(int h, int m) : hours(h), minutes(m) {}

  // Reads a number, a colon and a number, which must make a time of day. Where they do not, it
  // sets the stream's failbit, as the standard's >> do when they find no value, and leaves t as
  // it was. Either way it returns the stream, so that reads chain and a condition can test it.
  friend std::istream& operator>>(std::istream& is, Time& t) {
    int h = 0;
    int m = 0;
    char colon = 0;
    if (is >> h >> colon >> m && colon == ':' && 0 <= h && h < 24 && 0 <= m && m < 60) {
      t.hours = h;
      t.minutes = m;
    } else {
      is.setstate(std::ios::failbit);
    }
    return is;
  }
};

namespace {

// What compiles: >> returns the stream it is given, so that another >> can follow, and takes its
// target by a reference that is not const, since it changes it.
template <class T>
concept reads = requires(std::istream& is, T& t) {
  { is >> t >> t } -> std::same_as<std::istream&>;
};
static_assert(reads<Time> && !reads<const Time>);

}  // namespace

int main() {
  std::istringstream in("9:30 25:00 7:05");  // a stream that reads from this string
  Time t(0, 0);
  in >> t;                       // 9:30
  const bool good = !in.fail();  // the read succeeded

  in >> t;                        // 25:00 is no time of day: t stays 9:30
  const bool failed = in.fail();  // the stream remembers it
  in >> t;                        // so it reads nothing, and 7:05 waits
  in.clear();                     // its state cleared, it reads on after 25:00

  const bool read = static_cast<bool>(in >> t);  // 7:05, and the stream, tested as a condition
  const bool at_end = in.eof();                  // the read reached the end of the string
  in >> t;                                       // nothing is left
  const bool nothing = in.fail();                // so this read failed
  return good && failed && read && at_end && nothing ? 0 : 1;
}
