#pragma once
// 8-bit metafile text in the code page of its font's character set, and back.
#include <cstdint>
#include <span>
#include <string>

namespace qsnap::codec::metafile {

constexpr uint8_t kAnsiCharset = 0;
constexpr uint8_t kShiftJisCharset = 128;

std::u16string decodeText(std::span<const uint8_t> bytes, uint8_t charset);

// Windows-1252 (ANSI) where that holds every character, else Shift_JIS (code page 932).
uint8_t charsetFor(const std::u16string &text);
// Characters the charset's code page does not hold become "?".
std::string encodeText(const std::u16string &text, uint8_t charset);

} // namespace qsnap::codec::metafile
