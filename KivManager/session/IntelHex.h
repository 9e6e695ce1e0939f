#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

// Intel HEX images for the flash update.
//
// A file is read into a byte image indexed from 0: a data record at address
// a (with the extended segment or linear base in force) lands at index
// a - base. Bytes that no record sets stay 0. Bytes below the base are
// skipped; a byte at or beyond maxBytes refuses the file (with tooLongText as
// the reason), so no address in a file can make the image grow past the
// memory it is meant for.
//
// The reader trusts nothing: every line is ":" followed by hexadecimal digits
// only, exactly 11 + 2 x count characters long, with a correct checksum;
// extended address records carry exactly two bytes.
//
// Every failure is a KivError -123 from "LoadIntelHex" whose text is
// "Load HEX code failed", the reason, the file name and "Line n=" with the
// line's text, on lines joined by CR LF.

// Reads the file; returns the image's byte count (its size).
long LoadIntelHex(const QString& fileName, std::uint32_t base, std::vector<std::uint8_t>& image,
                  std::size_t maxBytes, const QString& tooLongText = QString());

// The same on HEX text already in memory; fileName only names it in errors.
long LoadIntelHexText(const QByteArray& text, const QString& fileName, std::uint32_t base,
                      std::vector<std::uint8_t>& image, std::size_t maxBytes,
                      const QString& tooLongText = QString());
