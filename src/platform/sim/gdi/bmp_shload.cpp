// SHLoadDIBitmap: a BMP file on the device into a DIB section of the file's own depth.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../call_timer.h"
#include "../device_internal.h"
#include "gdi_internal.h"
#include "fault_injection.h"

extern "C" CESIM_API HBITMAP SHLoadDIBitmap(LPCWSTR szFileName) {
  simdev::detail::CallTimer timing;
  if (simdev::detail::InjectFault(simdev::kFaultGdiObject)) return nullptr;
  // Plain calls: the picture is read on every paint, and the handle's own size is the one read.
  struct stat st;
  int fd = simdev::detail::OpenExistingFileForReading(szFileName, &st);
  if (fd < 0) return nullptr;
  std::vector<uint8_t> data;
  bool ok = st.st_size > 0 && static_cast<unsigned long>(st.st_size) <= kMaxBmpFileBytes;
  if (ok) {
    data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < data.size()) {
      ssize_t n = read(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  close(fd);
  BmpLayout layout;
  if (!ok || CheckBmp(data.data(), static_cast<DWORD>(data.size()), &layout) != nullptr) return nullptr;
  return DibSectionFromBmp(data.data(), layout);
}
