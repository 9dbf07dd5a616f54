// peers/sas/calyxLink.h -- calyx.dll as the SAS side uses it: loaded at run time from the link
// program's installation folder (the -path folders of the command line), never a copy of the
// stand-in's own, with every entry point the SAS side writes and reads through.
#ifndef TESSEL_SAS_CALYXLINK_H
#define TESSEL_SAS_CALYXLINK_H

#include <string>
#include <vector>

#include "calyx.h"

namespace sas {

// The entry points, one field per name of calyx.h's lists (the link program's and the extra ones).
struct CalyxApi {
#define CALYX_FIELD(name) PFN_##name name = nullptr;
  CALYX_ENTRY_POINTS(CALYX_FIELD)
  CALYX_EXTRA_ENTRY_POINTS(CALYX_FIELD)
#undef CALYX_FIELD
};

class CalyxLink {
 public:
  CalyxLink() = default;
  ~CalyxLink();
  CalyxLink(const CalyxLink &) = delete;
  CalyxLink &operator=(const CalyxLink &) = delete;

  // Loads calyx.dll from the first folder that has it (once; later calls answer at once). false with
  // a reason fit for a status text: no folder, no calyx.dll in any of them, a load that failed, an
  // entry point missing.
  bool load(const std::vector<std::string> &folders, std::string *why);
  bool loaded() const { return module_ != nullptr; }
  const CalyxApi &api() const { return api_; }
  const std::string &path() const { return path_; }  // the calyx.dll loaded; empty before

 private:
  void *module_ = nullptr;  // HMODULE; null until loaded
  CalyxApi api_;
  std::string path_;
};

}  // namespace sas

#endif
