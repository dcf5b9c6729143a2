#include "core/time/timex/cache.h"

#include <map>
#include <memory>
#include <mutex>

namespace tolvo {

const CompiledTimexLocale& timex_locale_cache(const std::string& code, const TimexLocale& locale,
                                              const CalendarNames& names) {
  // Compiling while the lock is held makes concurrent first calls wait, so a
  // locale compiles once; entries are never changed or removed, so the
  // reference stays valid outside the lock.
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<const CompiledTimexLocale>> compiled;
  const std::lock_guard<std::mutex> held(lock);
  auto it = compiled.find(code);
  if (it == compiled.end())
    it = compiled.emplace(code, std::make_unique<const CompiledTimexLocale>(compile_timex_locale(locale, names))).first;
  return *it->second;
}

}  // namespace tolvo
