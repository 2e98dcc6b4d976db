/*
 * Demangles a type's name where the GNU ABI offers it, strips the leading keyword elsewhere, then
 * drops the scope.
 */
#include "app/core/type_name.h"

#include <cstdlib>
#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

QString typeName(const std::type_info& type) {
#if defined(__GNUG__)
  int status = 0;
  // __cxa_demangle allocates with malloc, hence std::free.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  QString text = QString::fromUtf8(status == 0 && name ? name.get() : type.name());
#else
  QString text = QString::fromUtf8(type.name());
  for (const char* prefix : {"class ", "struct ", "enum "})
    if (text.startsWith(QLatin1String(prefix))) text.remove(0, int(qstrlen(prefix)));
#endif
  // Log lines name the class, not the namespace it sits in.
  if (!text.contains(QLatin1Char('<'))) {
    // "a::b::C" gives "C"; template names stay whole, since the last "::" may lie inside an
    // argument.
    const int colon = text.lastIndexOf(QLatin1String("::"));
    if (colon >= 0) text = text.mid(colon + 2);
  }
  return text;
}
