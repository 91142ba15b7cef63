// Text from a log, a layout or a file name, made safe to print on a terminal: a control character or
// a byte that is not UTF-8 would otherwise reach the terminal as a command (clear, retitle, recolour).
#pragma once

#include <string>

namespace zendrel {

// Keeps printable UTF-8, tabs and line breaks; writes every other control character and every byte
// that is not part of valid UTF-8 as \xNN (C1 controls, valid UTF-8 of U+0080 to U+009F, as \u00NN).
std::string Printable(const std::string& text);

}  // namespace zendrel
