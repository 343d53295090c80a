// The serial form of values: how holders and values leave the process and
// come back (session store, procedure-call arguments, cached page trees,
// data files, blob functions), the same on every stream.
//
//   holder  := '!'                                      (no value, name not kept)
//            | 'Z' type ( '~' name NUL | '.' ) value
//   value   := precision ',' start ',' end ':' payload  (decimal integers)
//   payload by type:
//     undef, identifier  nothing
//     bool               'T' or 'F'
//     number             the number with exactly `precision` decimals, '#'
//     string, binary     length '=' bytes(length)
//     datetime           the date's default text form, NUL
//     list               ( ':' holder )* '.'
//     object             "undef" NUL (objects are not kept)
//     hash               ( ':' key NUL holder )* '.'
//     regexp             pattern NUL flags NUL
//
// Reading gives back what was written, except: the source line, the text
// cache and the encoded mark are not kept (line 0, none, unmarked); list
// element names come back in lower case; an object comes back as an object
// value without object ("NULL"); a string ends at its first NUL. Hash keys
// and the holders' own names keep their case. The reader skips white space
// before markers and numbers, does not check the ',' '=' '#' separators, and
// takes any character but ':' as the end of a list or hash.
//
// Everything the reader cannot take is C005 (RaiseInvalidData), never a
// crash or a silent stop: a wrong marker ("ZenItem: Expected 'Z' got 'q'",
// "ZenItemData: Expected ':' got ..."), a type code outside 0..10, a negative
// or oversized length, a bad number, nesting deeper than kMaxSerialNesting,
// and the end of the data anywhere inside a holder. A regexp whose pattern
// no longer compiles raises S050. The writer refuses nesting deeper than the
// reader takes (C005), so nothing is written that cannot be read back.
//
// Numbers are printed exactly as "%.*f" prints them, infinities and NaN as
// "inf", "-inf" and "nan"; the reader also takes "1.#INF" and "1.#QNAN" of
// older data. Neither side depends on the stream's locale or format flags.
// Hashes are walked with local positions, so one value may be written by
// several threads at once.
#pragma once

#include <istream>
#include <ostream>
#include <string>

class ZenItem;
class ZenItemData;

// Containers inside containers, counted from the outermost holder (0).
constexpr int kMaxSerialNesting = 512;

// Appends the serial form of a holder, or of a value without its type.
void AppendSerial(std::string& out, const ZenItem& holder);
void AppendSerial(std::string& out, const ZenItemData& value);

std::ostream& operator<<(std::ostream& out, const ZenItem& holder);
std::ostream& operator<<(std::ostream& out, const ZenItemData& value);

// Reads one holder: '!' leaves it without name and value; otherwise it gets
// the value read and, when one was written, that name (else it keeps its own).
// On an error the holder is unchanged.
std::istream& operator>>(std::istream& in, ZenItem& holder);
// Reads the header and the payload for the value's present type.
std::istream& operator>>(std::istream& in, ZenItemData& value);

class SerialReader;
// Reads one holder form with `reader`, for readers of larger forms (scopes,
// variable lists).
void ReadSerialHolder(SerialReader& reader, ZenItem& holder);
