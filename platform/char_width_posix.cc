#include "platform/char_width.h"

#include <wchar.h>

namespace platform {

int char_columns(char32_t c) {
  // wchar_t holds every code point on the hosts the kit runs on.
  static_assert(sizeof(wchar_t) >= sizeof(char32_t));
  return ::wcwidth(static_cast<wchar_t>(c));
}

}  // namespace platform
