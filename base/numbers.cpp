// Number texts and parsing, angles with the precision the model's constants were made with,
// and whether a file can be read.
#include "base/numbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace kernel {

namespace {

std::string PadLeft(std::string text, long long field) {
  if (field > static_cast<long long>(text.size()))
    text.insert(0, static_cast<std::size_t>(field) - text.size(), ' ');
  return text;
}

// The digits printf writes for %.*f, %.*e and %.*g (fmt fixed, scientific, general), and the
// value strtod reads from plain digits, a point and an exponent: always with "." as the point.
// printf and strtod would follow the C locale's (a decimal comma under de_DE); to_chars and
// from_chars never do. Emscripten's libc++ has neither for doubles, but its musl C library
// knows no numeric locale: there printf and strtod always use ".". Precision is taken within
// 0..1075: no double has more digits to show.
#if defined(__cpp_lib_to_chars)

std::string Printed(double v, std::chars_format fmt, int precision) {
  precision = std::clamp(precision, 0, kMaxFixedDecimals + 1);
  // The largest double has 309 integer digits; sign, point and exponent fit in the rest.
  std::string text(static_cast<std::size_t>(precision) + 320, '\0');
  const auto r = std::to_chars(text.data(), text.data() + text.size(), v, fmt, precision);
  text.resize(r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text.data()) : 0);
  return text;
}

// 0 when the value lies beyond the type's range either way.
template <typename Real>
Real Read(std::string_view digits) {
  Real value = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return r.ec == std::errc() ? value : 0;
}

#elif defined(__EMSCRIPTEN__)

std::string Printed(double v, std::chars_format fmt, int precision) {
  precision = std::clamp(precision, 0, kMaxFixedDecimals + 1);
  const char* format = fmt == std::chars_format::fixed        ? "%.*f"
                       : fmt == std::chars_format::scientific ? "%.*e"
                                                              : "%.*g";
  std::string text(static_cast<std::size_t>(precision) + 320, '\0');
  const int n = std::snprintf(text.data(), text.size(), format, precision, v);
  text.resize(static_cast<std::size_t>(std::clamp<long long>(n, 0, static_cast<long long>(text.size()) - 1)));
  return text;
}

template <typename Real>
Real Read(std::string_view digits) {
  const std::string text(digits);
  Real value = 0;
  if constexpr (std::is_same_v<Real, double>) value = std::strtod(text.c_str(), nullptr);
  else value = std::strtold(text.c_str(), nullptr);
  return std::isfinite(value) ? value : 0;
}

#else
#error "no locale-independent conversion of doubles: to_chars and from_chars are needed"
#endif

// Widths beyond this are taken as this: a field of gigabytes of blanks helps nobody.
constexpr long long kMaxField = 4096;

// |v| with `decimals` decimals, the last one rounded half away from zero on the exact binary
// value, from all of its digits (Printed with enough digits gives it exactly). Slow: every
// digit of the expansion.
std::string PrintedHalfAway(double mag, int decimals) {
  // One digit beyond the last a double can have, so the rounding digit is always there.
  std::string digits = Printed(mag, std::chars_format::fixed, kMaxFixedDecimals + 1);
  const std::size_t point = digits.find('.');
  const bool up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
  // No point without decimals.
  digits.resize(point + (decimals > 0 ? 1 + static_cast<std::size_t>(decimals) : 0));
  if (up) {
    std::size_t i = digits.size();
    bool carry = true;
    while (carry && i-- > 0) {
      if (digits[i] == '.') continue;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        carry = false;
      }
    }
    if (carry) digits.insert(0, 1, '1');
  }
  return digits;
}

__extension__ typedef unsigned __int128 Uint128;

// The same in integers, for the numbers the program shows: below 2^53, |v| is m / 2^k with
// m below 2^53, and with at most 10 decimals m * 10^decimals fits 128 bits. The remainder
// of the division by 2^k tells exactly what the dropped digits would.
bool ExactHalfAway(double mag, int decimals, std::string& digits) {
  constexpr int kMaxDecimals = 10;
  if (decimals < 0 || decimals > kMaxDecimals || !(mag < 0x1p53)) return false;
  int exponent = 0;
  const double fraction = std::frexp(mag, &exponent);  // mag = fraction * 2^exponent
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int k = 53 - exponent;  // mag = m / 2^k, k >= 0
  Uint128 scaled = m;
  for (int i = 0; i < decimals; ++i) scaled *= 10;
  Uint128 units = 0;  // the value in units of the last decimal, rounded
  if (k == 0) {
    units = scaled;
  } else if (k < 128) {
    const Uint128 half = static_cast<Uint128>(1) << (k - 1);
    units = (scaled >> k) + ((scaled & (2 * half - 1)) >= half ? 1 : 0);
  }  // else: scaled is below 2^87, far below half a unit
  char text[48];
  std::size_t n = 0;
  do {
    text[n++] = static_cast<char>('0' + static_cast<int>(units % 10));
    units /= 10;
  } while (units != 0 || n <= static_cast<std::size_t>(decimals));
  digits.clear();
  while (n > 0) {
    if (n == static_cast<std::size_t>(decimals)) digits += '.';
    digits += text[--n];
  }
  return true;
}

// Fixed-point text of v with `decimals` decimals, the last one rounded half away from zero
// on the exact binary value.
std::string FixedHalfAway(double v, int decimals) {
  const double mag = std::fabs(v);
  std::string digits;
  if (!ExactHalfAway(mag, decimals, digits)) digits = PrintedHalfAway(mag, decimals);
  if (v < 0) digits.insert(0, 1, '-');
  return digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double RoundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  const double lower = std::floor(v);
  const double diff = v - lower;  // exact for every double
  if (diff > 0.5) return lower + 1.0;
  if (diff < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}
double ArcSin(double x) {
  if (std::fabs(x) == 1.0) return x * std::numbers::pi / 2;
  if (std::fabs(x) <= 1e-7) return x;
  // Extended precision, as the constants of the model were made with it; outside -1..1 the
  // root is NaN, as the arcsine is undefined there.
  const long double xl = x;
  return static_cast<double>(std::atan(xl / std::sqrt(1 - xl * xl)));
}

double ArcTan2(double y, double x) {
  if (x == 0 && y == 0) return 0;
  constexpr long double pi = std::numbers::pi_v<long double>;
  const long double a = std::fabs(x);
  const long double b = std::fabs(y);
  long double h = a > b ? std::atan(b / a) : pi / 2 - std::atan(a / b);
  if (x < 0) h = pi - h;
  if (y < 0) h = -h;
  return static_cast<double>(h);
}

std::string FormatFixed(double value, int decimals) {
  if (decimals < 0 || decimals > kMaxFixedDecimals)
    throw std::out_of_range("FormatFixed: " + std::to_string(decimals) + " decimals");
  // NaN and infinities have no digits to show; stars as wide as the text of 0 instead.
  if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(decimals > 0 ? decimals + 2 : 1), '*');
  return FixedHalfAway(value, decimals);
}

std::string FormatFixedEven(double value, int decimals) {
  return Printed(value, std::chars_format::fixed, decimals);
}
std::string FormatScientific(double value, int decimals) {
  return Printed(value, std::chars_format::scientific, decimals);
}
std::string FormatGeneral(double value, int significant) {
  return Printed(value, std::chars_format::general, significant);
}

std::string FormatReal(double value, double spec) {
  long long width = 0;
  int decimals = 0;
  if (std::isfinite(spec)) {
    const double whole = std::trunc(spec);
    width = static_cast<long long>(std::clamp(whole, -double(kMaxField), double(kMaxField)));
    decimals = static_cast<int>(RoundHalfEven((spec - whole) * 10));
  }
  if (decimals >= 1) {
    const long long field = width + decimals + 2;
    // NaN and infinities have no digits to show; stars fill the field instead.
    if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(std::max(field, 1LL)), '*');
    return PadLeft(FixedHalfAway(value, decimals), field);
  }
  if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(std::max(width, 1LL)), '*');
  const double r = RoundHalfEven(value);
  // A whole double prints exactly, however far beyond 64 bits it lies.
  return PadLeft(Printed(r == 0 ? 0.0 : r, std::chars_format::fixed, 0), width);
}

namespace {

// "[-]d.ddde[+-]xx" with its last digit moved by step (+1 or -1), carrying as needed; empty
// when that would leave the digits' range.
std::string NeighbourText(const std::string& text, int step) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return {};
  const bool negative = text[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  int exponent = std::atoi(text.c_str() + e + 1);
  // Away from zero for a negative number is "up" in magnitude as well.
  int i = static_cast<int>(digits.size()) - 1;
  if (step > 0) {
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      digits.insert(0, "1");
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  } else {
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '0') digits[static_cast<std::size_t>(i--)] = '9';
    if (i < 0) return {};
    --digits[static_cast<std::size_t>(i)];
    if (digits[0] == '0') return {};  // fewer digits: the shorter texts were tried already
  }
  std::string out = negative ? "-" : "";
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char expText[16];
  std::snprintf(expText, sizeof expText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + expText;
}

}  // namespace

std::string ShortestReal(double v) {
  if (!std::isfinite(v)) return v != v ? "nan" : (v < 0 ? "-inf" : "inf");
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // The fewest significant digits that read back as v.
  int digits = 1;
  std::string text;
  for (;; ++digits) {
    text = Printed(v, std::chars_format::scientific, digits - 1);
    if (digits >= 17 || Read<double>(text) == v) break;
    // At a power of two the values that read back as v reach twice as far above it as below:
    // the shortest text may be a neighbour of the nearest one, a unit up or down in its last
    // digit.
    long double bestDistance = -1;
    const std::string nearest = text;
    for (const int step : {1, -1}) {
      std::string t = NeighbourText(nearest, step);
      if (t.empty() || Read<double>(t) != v) continue;
      const long double distance = std::fabs(Read<long double>(t) - v);
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        text = std::move(t);
      }
    }
    if (bestDistance >= 0) break;
  }
  // text is [-]d[.ddd]e[+-]xx: split it into its digits and the decimal exponent.
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const std::size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string mantissa = text.substr(0, e);
  mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
  // Scientific as printf writes it, at least two exponent digits.
  std::string sci = mantissa.substr(0, 1);
  if (mantissa.size() > 1) sci += "." + mantissa.substr(1);
  char expText[16];
  std::snprintf(expText, sizeof expText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  sci += expText;
  // Fixed: the same digits around the point, padded with zeros.
  const int n = static_cast<int>(mantissa.size());
  std::string fixed;
  if (exponent < 0) {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
  } else if (exponent + 1 >= n) {
    // A whole number: its exact digits, as the fixed form of the standard library writes it.
    fixed = Printed(std::fabs(v), std::chars_format::fixed, 0);
  } else {
    fixed = mantissa.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            mantissa.substr(static_cast<std::size_t>(exponent + 1));
  }
  // The shorter one; a tie goes to the fixed form.
  std::string out = fixed.size() <= sci.size() ? fixed : sci;
  if (negative) out.insert(0, 1, '-');
  return out;
}

void ParseReal(const std::string& text, double& value, std::int32_t& errorPos) {
  value = 0;
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Positions are 1-based; a text longer than the position type can count is refused at its end.
  auto fail = [&](std::size_t at) {
    errorPos = at + 1 > 2147483647u ? 2147483647 : static_cast<std::int32_t>(at + 1);
  };
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == n) return fail(i);
  const std::size_t mantissa = i;
  std::size_t intDigits = 0, firstNonZero = std::string::npos;
  while (i < n && IsDigit(text[i])) {
    if (firstNonZero == std::string::npos && text[i] != '0') firstNonZero = i;
    ++i;
    ++intDigits;
  }
  std::size_t point = std::string::npos, fracDigits = 0;
  if (i < n && text[i] == '.') {
    point = i++;
    while (i < n && IsDigit(text[i])) {
      if (firstNonZero == std::string::npos && text[i] != '0') firstNonZero = i;
      ++i;
      ++fracDigits;
    }
  }
  const std::size_t mantissaEnd = i;
  std::size_t exponentStart = std::string::npos;
  long long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    exponentStart = i++;
    bool expNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    if (i == n || !IsDigit(text[i])) return fail(i);
    while (i < n && IsDigit(text[i])) {
      // Saturate: beyond a billion the outcome (overflow or zero) no longer changes.
      if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return fail(i);
  errorPos = 0;
  if (intDigits + fracDigits == 0 || firstNonZero == std::string::npos) {
    value = 0;  // a lone point, or only zeros
    return;
  }
  // The sign is applied here. The text is plain digits, point and exponent by now; the
  // conversion of both builds rounds correctly.
  const double magnitude = Read<double>(std::string_view(text).substr(mantissa, i - mantissa));
  if (std::isfinite(magnitude) && magnitude != 0) {
    value = negative ? -magnitude : magnitude;
    return;
  }
  // Out of range (an infinity, or zero from digits that are not all zero): decide by the decimal exponent of the leading digit whether the value was
  // too large (an error) or merely too small (zero).
  const long long lead = point == std::string::npos || firstNonZero < point
                             ? static_cast<long long>((point == std::string::npos ? mantissaEnd : point) -
                                                      firstNonZero) - 1
                             : -static_cast<long long>(firstNonZero - point);
  if (lead + exponent < 0) {
    value = 0;
    return;
  }
  // Too large for a double: the exponent is to blame, or the digits when there is none.
  value = 0;
  fail(exponentStart != std::string::npos ? exponentStart : mantissa);
}

namespace {

// Blanks, a sign, digits with at most one point, an optional exponent: a number's shape,
// whatever its size.
bool HasNumberShape(const std::string& t) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  while (i < n && t[i] == ' ') ++i;
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && IsDigit(t[i])) ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == n || !IsDigit(t[i])) return false;
    while (i < n && IsDigit(t[i])) ++i;
  }
  return i == n;
}

}  // namespace

void ParseRealOrInfinity(const std::string& text, double& value, std::int32_t& errorPos) {
  ParseReal(text, value, errorPos);
  if (errorPos == 0 || !HasNumberShape(text)) return;
  const std::size_t sign = text.find_first_not_of(' ');
  value = text[sign] == '-' ? -HUGE_VAL : HUGE_VAL;
  errorPos = 0;
}

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  // Non-blocking, so that a pipe without a writer cannot stall the caller.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  const bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return readable;
}

}  // namespace kernel

