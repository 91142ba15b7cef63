// Text made safe for HTML and XML: element content and double-quoted attribute values.
#pragma once

#include <string>

namespace zendrel {

std::string HtmlEscape(const std::string& text);

}  // namespace zendrel
