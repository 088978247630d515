// The tables of values in the guide, run with the libraries. A table follows a marker line,
// `<!-- values: matrix -->` or `<!-- values: point -->`; its header names what each column holds:
//   `m` holds, `p1` before, or just `a`   an operand's value before the expression
//   Expression                            the expression, in backticks: a + b, a * 2, a += b,
//                                          p++, ++p, p--, --p, -p, p + q, p - q
//   Result, or Value it gives             the value the expression gives
//   `p1` afterwards                       the operand's value after it
// and every row is one case. Matrices are written by rows, "1 2 / 3 4", points as "(1, -0.5)".
// The guide is OPDEMO_GUIDE from the environment, or else the source tree's.

#include "matrix.h"
#include "point.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "shown.h"

namespace {

// getline yields no part after a final separator, so "1|2|" gives two parts, not three, and an
// empty string gives none; empty parts between separators are kept.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The cells of a table row "| a | b |".
std::vector<std::string> cells(const std::string& row) {
  // "| a | b |" splits into "", " a " and " b "; the first is the text before the opening bar and
  // is dropped. Spaces after the closing bar would add an empty cell, and the row would then no
  // longer match its header.
  std::vector<std::string> out = split(row, '|');
  if (!out.empty()) out.erase(out.begin());
  for (auto& c : out) c = trim(c);
  return out;
}

// Values as the guide writes them, and as the library's results are written back.
using Value = std::variant<Matrix, Point>;

// The pattern admits one space between numbers and " / " between rows, so the extraction below
// meets only digits, signs and blanks. Rows of unequal length, as in "1 2 / 3", and elements
// outside 16 bits give nullopt before the casts that could change a value.
std::optional<Matrix> parse_matrix(const std::string& text) {
  static const std::regex form(R"(-?\d+( -?\d+)*( / -?\d+( -?\d+)*)*)");
  if (!std::regex_match(text, form)) return std::nullopt;
  std::vector<std::vector<long>> rows;
  for (const std::string& row : split(text, '/')) {
    rows.emplace_back();
    std::istringstream in(row);
    for (long v = 0; in >> v;) rows.back().push_back(v);
  }
  for (const auto& row : rows) {
    if (row.size() != rows[0].size()) return std::nullopt;
    for (const long v : row)
      if (v < INT16_MIN || v > INT16_MAX) return std::nullopt;
  }
  Matrix m(static_cast<std::int16_t>(rows.size()), static_cast<std::int16_t>(rows[0].size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j)
      m[static_cast<std::int16_t>(i)][static_cast<std::int16_t>(j)] =
          static_cast<std::int16_t>(rows[i][j]);
  return m;
}

// At most two decimals, which is all that show prints and so all that the check can see.
std::optional<Point> parse_point(const std::string& text) {
  static const std::regex form(R"(\((-?\d+(\.\d{1,2})?), (-?\d+(\.\d{1,2})?)\))");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  return Point(std::strtod(m[1].str().c_str(), nullptr), std::strtod(m[3].str().c_str(), nullptr));
}

// Inverse of parse_matrix: a 2x2 matrix comes out as "1 2 / 3 4", so comparing two such texts
// compares shape as well as elements.
std::string written(const Matrix& m) {
  std::ostringstream s;
  for (std::int16_t i = 0; i < m.rows(); ++i) {
    if (i > 0) s << " / ";
    for (std::int16_t j = 0; j < m.cols(); ++j) s << (j > 0 ? " " : "") << m[i][j];
  }
  return s.str();
}

// What show prints for the coordinates, the one way to see a Point's value.
std::string written(const Point& p) {
  // Drops one character at each end of the shown text. A negated zero keeps its sign in that text,
  // so a table has to write it as -0.
  const std::string s = shown(p);
  return s.substr(1, s.size() - 2);
}

std::string written(const Value& v) {
  return std::visit([](const auto& x) { return written(x); }, v);
}

// A non-empty error means that nothing was evaluated and the other two members are empty.
struct Evaluation {
  std::optional<Value> result;         // none for an in-place operator, which returns nothing
  std::map<std::string, Value> after;  // the operands afterwards
  std::string error;
};

using Operands = std::map<std::string, Value>;

// operands is taken by value: an in-place operator changes this copy, which goes back as after,
// while the caller's map keeps the values before. "a += b" splits into a, +, = and b; "a * -2"
// into a, *, nothing and -2.
Evaluation evaluate_matrix(const std::string& expr, Operands operands) {
  static const std::regex form(R"(([a-z]\w*) ([-+*])(=?) (-?\d+|[a-z]\w*))");
  std::smatch m;
  if (!std::regex_match(expr, m, form) || operands.count(m[1]) == 0)
    return {{}, {}, "not an expression of the matrix operators on the table's operands"};
  Matrix& a = std::get<Matrix>(operands.at(m[1]));
  const char op = m[2].str()[0];
  const bool in_place = m[3] == "=";
  std::optional<Value> result;
  const std::string right = m[4];
  if (right[0] == '-' || std::isdigit(static_cast<unsigned char>(right[0])) != 0) {
    const long n = std::strtol(right.c_str(), nullptr, 10);
    // strtol saturates when a number overflows long, so this test rejects such a number too.
    if (n < INT16_MIN || n > INT16_MAX) return {{}, {}, "the number is not a 16-bit one"};
    const auto s = static_cast<std::int16_t>(n);
    if (in_place) {
      if (op == '+') a += s;
      if (op == '-') a -= s;
      if (op == '*') a *= s;
    } else {
      result = op == '+' ? a + s : op == '-' ? a - s : a * s;
    }
  } else {
    if (operands.count(right) == 0) return {{}, {}, "an operand the table does not give"};
    const Matrix& b = std::get<Matrix>(operands.at(right));  // a itself, where the names are one
    // A product needs a's columns to equal b's rows, as 2x3 by 3x4; sum and difference need equal
    // shapes. A mismatch is reported for the row before a library operator sees it.
    const bool fits =
        op == '*' ? a.cols() == b.rows() : a.rows() == b.rows() && a.cols() == b.cols();
    if (!fits) return {{}, {}, "the shapes do not fit"};
    if (in_place) {
      if (op == '+') a += b;
      if (op == '-') a -= b;
      if (op == '*') a *= b;
    } else {
      result = op == '+' ? a + b : op == '-' ? a - b : a * b;
    }
  }
  return {result, operands, ""};
}

Evaluation evaluate_point(const std::string& expr, Operands operands) {
  static const std::regex step(R"((\+\+|--)?([a-z]\w*)(\+\+|--)?)");
  static const std::regex binary(R"(([a-z]\w*) ([-+]) ([a-z]\w*))");
  static const std::regex negation(R"(-([a-z]\w*))");
  std::smatch m;
  const auto known = [&](const std::string& name) { return operands.count(name) != 0; };
  const auto point = [&](const std::string& name) -> Point& {
    return std::get<Point>(operands.at(name));
  };
  std::optional<Value> result;
  // The step pattern also accepts a bare p and ++p++; requiring exactly one matched sign group
  // rejects both. "--p" belongs here and not to negation, whose pattern wants a letter right after
  // one minus.
  if (std::regex_match(expr, m, step) && m[1].matched != m[3].matched && known(m[2])) {
    // The step acts on the point inside operands, so the returned map shows it stepped while
    // result holds what the operator returned: from (1, 2), p++ gives (1, 2) and leaves (2, 3).
    Point& p = point(m[2]);
    const std::string op = m[1].matched ? m[1].str() : m[3].str();
    if (m[1].matched) {
      result = op == "++" ? ++p : --p;
    } else {
      result = op == "++" ? p++ : p--;
    }
  } else if (std::regex_match(expr, m, binary) && known(m[1]) && known(m[3])) {
    result = m[2] == "+" ? point(m[1]) + point(m[3]) : point(m[1]) - point(m[3]);
  } else if (std::regex_match(expr, m, negation) && known(m[1])) {
    result = -point(m[1]);
  } else {
    return {{}, {}, "not an expression of the Point operators on the table's operands"};
  }
  return {result, operands, ""};
}

std::string guide_path() {
  const char* path = std::getenv("OPDEMO_GUIDE");
  return path != nullptr ? path : OPDEMO_SOURCE_DIR "/docs/transcripts.md";
}

// Runs every row of every table; `where` is "<guide>:<line>".
void check_table(const std::vector<std::string>& lines, std::size_t marker, bool matrix) {
  const std::string where = guide_path() + ":";
  // marker is a zero-based index: the header is at marker + 1, the separator at marker + 2, the
  // first row at marker + 3. With the marker at index 9, at least 12 lines must exist, and
  // messages add 1 to give line numbers.
  if (marker + 3 > lines.size() || lines[marker + 1].rfind('|', 0) != 0) {
    ADD_FAILURE() << where << marker + 1 << ": no table after the marker";
    return;
  }
  enum Role { kBefore, kAfter, kExpression, kResult };
  static const std::regex operand(R"(`([a-z]\w*)`( holds| before)?)");
  static const std::regex afterwards(R"(`([a-z]\w*)` afterwards)");
  std::vector<std::pair<Role, std::string>> columns;
  for (const std::string& header : cells(lines[marker + 1])) {
    std::smatch m;
    if (std::regex_match(header, m, operand)) {
      columns.emplace_back(kBefore, m[1]);
    } else if (std::regex_match(header, m, afterwards)) {
      columns.emplace_back(kAfter, m[1]);
    } else if (header == "Expression") {
      columns.emplace_back(kExpression, "");
    } else if (header == "Result" || header == "Value it gives") {
      columns.emplace_back(kResult, "");
    } else {
      // An unknown header stops the whole table, so a misspelled column cannot go unchecked.
      ADD_FAILURE() << where << marker + 2 << ": a column the check does not know, '" << header
                    << "'";
      return;
    }
  }
  for (std::size_t at = marker + 3; at < lines.size() && lines[at].rfind('|', 0) == 0; ++at) {
    const std::string line = where + std::to_string(at + 1) + ": ";
    const std::vector<std::string> row = cells(lines[at]);
    if (row.size() != columns.size()) {
      ADD_FAILURE() << line << "the row has " << row.size() << " cells, the header "
                    << columns.size();
      continue;
    }
    const auto parse = [&](const std::string& text) -> std::optional<Value> {
      if (matrix) {
        if (auto v = parse_matrix(text)) return Value(std::move(*v));
      } else if (auto v = parse_point(text)) {
        return Value(*v);
      }
      return std::nullopt;
    };
    // The operands and the expression are collected in a first pass because evaluation needs them
    // all, whatever the order of the columns.
    Operands operands;
    std::string expr;
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (columns[k].first == kExpression) {
        if (row[k].size() < 2 || row[k].front() != '`' || row[k].back() != '`') {
          ADD_FAILURE() << line << "the expression '" << row[k] << "' is not in backticks";
        } else {
          expr = row[k].substr(1, row[k].size() - 2);
        }
      } else if (columns[k].first == kBefore) {
        if (auto v = parse(row[k])) {
          operands.insert_or_assign(columns[k].second, std::move(*v));
        } else {
          ADD_FAILURE() << line << "'" << row[k] << "' is not a value";
        }
      }
    }
    const Evaluation got =
        matrix ? evaluate_matrix(expr, operands) : evaluate_point(expr, operands);
    if (!got.error.empty()) {
      ADD_FAILURE() << line << "`" << expr << "`: " << got.error;
      continue;
    }
    // The second pass checks the columns that hold outcomes; the others leave have empty and are
    // skipped. An in-place operator has no result, so a result column in its row is a failure.
    for (std::size_t k = 0; k < row.size(); ++k) {
      std::optional<Value> have;
      if (columns[k].first == kResult) {
        have = got.result;
        if (!have)
          ADD_FAILURE() << line << "`" << expr << "` gives nothing, the table says '" << row[k]
                        << "'";
      } else if (columns[k].first == kAfter) {
        if (got.after.count(columns[k].second) != 0) have = got.after.at(columns[k].second);
        if (!have) ADD_FAILURE() << line << "no operand " << columns[k].second;
      }
      if (!have) continue;
      // The wanted cell is parsed and then written again, so both sides go through the same
      // formatting: a table's 0.5 and the library's 0.50 compare equal.
      const std::optional<Value> want = parse(row[k]);
      if (!want) {
        ADD_FAILURE() << line << "'" << row[k] << "' is not a value";
      } else if (written(*have) != written(*want)) {
        ADD_FAILURE() << line << "`" << expr << "` gives " << written(*have)
                      << " in the library, the table says " << row[k];
      }
    }
  }
}

TEST(Guide, EveryValueTableHoldsForTheLibrary) {
  std::ifstream in(guide_path());
  ASSERT_TRUE(in) << "cannot read " << guide_path();
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // getline leaves the carriage return of a CRLF file in the line, and the marker pattern must
    // match the whole line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  static const std::regex marker(R"(<!-- values: (matrix|point) -->)");
  int tables = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, marker)) {
      check_table(lines, i, m[1] == "matrix");
      ++tables;
    } else if (lines[i].rfind("<!-- values", 0) == 0) {
      // A line that starts like a marker but does not match in full fails, so a typing slip cannot
      // drop a table from the check.
      ADD_FAILURE() << guide_path() << ":" << i + 1 << ": malformed marker '" << lines[i] << "'";
    }
  }
  // Without this, a guide with no markers at all would pass.
  EXPECT_GT(tables, 0) << "the guide has no table of values";
}

}  // namespace
