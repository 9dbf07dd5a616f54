// peers/sas/sas7bdatWrite.cpp -- the SAS7BDAT writer: uncompressed, 64-bit, little-endian files.
//
// The file is an 8192-byte header, then pages of one size (64 KB, more when a row needs it):
// first the meta pages, which hold only subheaders, then the data pages, which hold only rows.
// No mix page is written, so every reader finds all metadata before the first row.
//
// The subheaders, in the order readers need them: row size, column size, the column text blocks
// (names, labels, formats and informats, each text at a multiple of 4 bytes, repeated texts of a
// block shared), the column name subheaders (at most 4000 names each), the column attribute
// subheaders (at most 2000 columns each) and one column format and label subheader per column.
// Each meta page has its subheader pointers after the page header and the subheaders packed from
// the page's end towards them.
//
// Numbers are doubles cut to the variable's length (its most significant bytes); a missing value
// is a NaN whose fifth byte is the complement of its kind ('.', '_', 'A' to 'Z'), as Windows hosts
// write it. Character values are blank-padded to the variable's length. Text is in the session
// encoding, WINDOWS-1252, which the header names.
//
// Rows are written a page at a time as they come; finish() writes the last page and patches the
// counts that are known only then (rows, pages) and the times.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

#include "sas/sas7bdat.h"
#include "sas/text.h"

namespace sas {

namespace {

constexpr uint8_t kMagic[32] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0xC2, 0xEA, 0x81, 0x60, 0xB3, 0x14, 0x11, 0xCF, 0xBD, 0x92,
                                0x08, 0x00, 0x09, 0xC7, 0x31, 0x8C, 0x18, 0x1F, 0x10, 0x11};

constexpr size_t kHeaderLen = 8192;
constexpr size_t kDefaultPage = 64 * 1024;
constexpr size_t kMaxPage = 16 << 20;   // the largest page other readers accept
constexpr size_t kPageHeader = 40;      // 32 bytes, then type, block count, subheader count, 2 spare
constexpr size_t kPointerLen = 24;
constexpr size_t kMaxTextBlock = 32000; // bytes of one column text block (its offsets are 16-bit)
constexpr size_t kNamesPerSub = 4000;
constexpr size_t kAttrsPerSub = 2000;
constexpr size_t kFirstText = 36;       // texts of the first block start after its fixed fields
constexpr size_t kLaterText = 12;
constexpr unsigned kMaxRowsPerPage = 65535;  // a page's block count is 16 bits

constexpr uint8_t kEncodingWindows1252 = 62;
constexpr int64_t kSasEpochToUnix = 315619200;  // seconds from 1960-01-01 to 1970-01-01

// Where the row size subheader keeps its fields (bytes from its start).
constexpr size_t kRowSizeLen = 808;
constexpr size_t kRsRowLength = 40, kRsRowCount = 48, kRsFormats1 = 72, kRsFormats2 = 80, kRsPageSize = 104,
                 kRsMixRows = 120, kRsMetaPages = 528, kRsLastPageSubs = 536, kRsMetaPages2 = 544,
                 kRsLastPageSubs2 = 552, kRsPageCount = 560, kRsLabel = 678, kRsNamesValid = 688,
                 kRsCreator = 702, kRsTextCount = 748, kRsMaxName = 750, kRsMaxLabel = 752, kRsFullPageRows = 766;

void put16(uint8_t *p, uint64_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
void putDouble(uint8_t *p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  put64(p, u);
}

// A reference into the column text blocks: block, offset in it, length.
struct TextRef {
  unsigned index = 0, offset = 0, length = 0;
};

void putRef(uint8_t *p, const TextRef &r) {
  put16(p, r.index);
  put16(p + 2, r.offset);
  put16(p + 4, r.length);
}

// The column text blocks as they fill; a text already in the current block is shared.
class TextBlocks {
 public:
  TextBlocks() {
    blocks_.emplace_back(kFirstText, '\0');
    // Bytes 12-19 of the first block name the compression (zeros: none), 28-35 the step that
    // made the data set.
    std::memcpy(&blocks_[0][28], "DATASTEP", 8);
  }
  TextRef add(const std::string &s) {
    TextRef r;
    if (s.empty()) return r;
    std::string key = s;
    auto hit = seen_.find(key);
    if (hit != seen_.end()) return hit->second;
    size_t padded = (s.size() + 3) & ~size_t(3);
    if (blocks_.back().size() + padded > kMaxTextBlock) {
      blocks_.emplace_back(kLaterText, '\0');
      seen_.clear();
    }
    std::string &b = blocks_.back();
    r.index = unsigned(blocks_.size() - 1);
    r.offset = unsigned(b.size());
    r.length = unsigned(s.size());
    b += s;
    b.append(padded - s.size(), '\0');
    seen_[key] = r;
    return r;
  }
  const std::vector<std::string> &blocks() const { return blocks_; }

 private:
  std::vector<std::string> blocks_;
  std::map<std::string, TextRef> seen_;
};

// "DATE9." -> DATE, 9, 0; "$CHAR10." -> $CHAR, 10, 0; "8.2" -> "", 8, 2; "BEST." -> BEST, 0, 0.
void splitFormat(const std::string &f, std::string *name, int *w, int *d) {
  *w = *d = 0;
  size_t dot = f.rfind('.');
  if (dot == std::string::npos) {
    *name = f;
    return;
  }
  for (size_t i = dot + 1; i < f.size() && std::isdigit(uint8_t(f[i])); ++i) *d = *d * 10 + (f[i] - '0');
  size_t start = dot;
  while (start > 0 && std::isdigit(uint8_t(f[start - 1]))) --start;
  for (size_t i = start; i < dot; ++i) *w = *w * 10 + (f[i] - '0');
  *name = upper(f.substr(0, start));
}

struct Subheader {
  std::vector<uint8_t> bytes;
  uint8_t type;  // the pointer's subheader type: 0 for row size, column size, formats; 1 for the rest
};

// The signatures, little-endian, widened to 8 bytes as 64-bit files keep them.
Subheader makeSubheader(size_t len, uint32_t sig, uint8_t type) {
  Subheader s{std::vector<uint8_t>(len, 0), type};
  put32(s.bytes.data(), sig);
  if (sig != 0xF7F7F7F7 && sig != 0xF6F6F6F6) put32(s.bytes.data() + 4, 0xFFFFFFFF);
  return s;
}

class Writer : public Sas7bdatWriter {
 public:
  ~Writer() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool create(const std::string &path, const std::string &name, const DatasetInfo &info, std::string *why);
  bool add(const std::vector<Value> &row) override;
  bool finish(std::string *why) override;

 private:
  bool writeAll(const void *p, size_t n);
  bool writeAt(int64_t offset, const void *p, size_t n);
  bool flushPage();

  HANDLE h_ = INVALID_HANDLE_VALUE;
  DatasetInfo info_;
  std::vector<size_t> offsets_;  // each variable's place in the row
  size_t rowLen_ = 0, pageSize_ = 0, rowsPerPage_ = 0;
  int64_t metaPages_ = 0, dataPages_ = 0, rows_ = 0;
  int64_t rowSizeAt_ = 0;  // file offset of the row size subheader
  std::vector<uint8_t> page_;
  size_t rowsInPage_ = 0;
  DWORD error_ = 0;
};

bool Writer::writeAll(const void *p, size_t n) {
  const char *in = static_cast<const char *>(p);
  while (n) {
    DWORD put = 0, want = DWORD(std::min<size_t>(n, 1u << 30));
    if (!WriteFile(h_, in, want, &put, nullptr) || put == 0) {
      error_ = GetLastError();
      return false;
    }
    in += put;
    n -= put;
  }
  return true;
}

bool Writer::writeAt(int64_t offset, const void *p, size_t n) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  if (!SetFilePointerEx(h_, at, nullptr, FILE_BEGIN)) {
    error_ = GetLastError();
    return false;
  }
  return writeAll(p, n);
}

bool Writer::create(const std::string &path, const std::string &name, const DatasetInfo &info, std::string *why) {
  info_ = info;
  const std::vector<Variable> &vars = info_.vars;
  const size_t n = vars.size();

  // The row: numbers first, then character values, each in variable order.
  offsets_.assign(n, 0);
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < n; ++i)
      if (vars[i].numeric == (pass == 0)) {
        offsets_[i] = rowLen_;
        rowLen_ += size_t(vars[i].numeric ? std::min(8, std::max(3, vars[i].length))
                                          : std::min(32767, std::max(1, vars[i].length)));
      }
  pageSize_ = kDefaultPage;
  while (pageSize_ < kPageHeader + rowLen_) pageSize_ *= 2;
  if (pageSize_ > kMaxPage) {
    *why = "An observation of " + std::to_string(rowLen_) + " bytes is longer than a SAS7BDAT page can hold.";
    return false;
  }
  rowsPerPage_ = rowLen_ ? std::min<size_t>((pageSize_ - kPageHeader) / rowLen_, kMaxRowsPerPage) : 0;

  // Texts.
  TextBlocks text;
  std::vector<TextRef> nameRefs(n), labelRefs(n), formatRefs(n), informatRefs(n);
  std::vector<int> fw(n), fd(n), iw(n), id(n);
  size_t maxName = 0, maxLabel = 0;
  for (size_t i = 0; i < n; ++i) {
    nameRefs[i] = text.add(vars[i].name);
    std::string fname, iname;
    splitFormat(vars[i].format, &fname, &fw[i], &fd[i]);
    splitFormat(vars[i].informat, &iname, &iw[i], &id[i]);
    formatRefs[i] = text.add(fname);
    informatRefs[i] = text.add(iname);
    labelRefs[i] = text.add(vars[i].label);
    maxName = std::max(maxName, vars[i].name.size());
    maxLabel = std::max(maxLabel, vars[i].label.size());
  }
  TextRef labelRef = text.add(info_.label.substr(0, 256));

  std::vector<Subheader> subs;
  subs.push_back(makeSubheader(kRowSizeLen, 0xF7F7F7F7, 0));
  {
    Subheader s = makeSubheader(24, 0xF6F6F6F6, 0);
    put64(s.bytes.data() + 8, n);
    subs.push_back(s);
  }
  for (const std::string &b : text.blocks()) {
    // signature, the block (its first two bytes the block's size), 12 spare bytes
    Subheader s = makeSubheader(8 + b.size() + 12, 0xFFFFFFFD, 1);
    std::memcpy(s.bytes.data() + 8, b.data(), b.size());
    put16(s.bytes.data() + 8, b.size());
    subs.push_back(s);
  }
  for (size_t first = 0; first < n; first += kNamesPerSub) {
    size_t k = std::min(kNamesPerSub, n - first);
    Subheader s = makeSubheader(28 + 8 * k, 0xFFFFFFFF, 1);
    put16(s.bytes.data() + 8, s.bytes.size() - 20);
    for (size_t j = 0; j < k; ++j) putRef(s.bytes.data() + 16 + 8 * j, nameRefs[first + j]);
    subs.push_back(s);
  }
  for (size_t first = 0; first < n; first += kAttrsPerSub) {
    size_t k = std::min(kAttrsPerSub, n - first);
    Subheader s = makeSubheader(28 + 16 * k, 0xFFFFFFFC, 1);
    put16(s.bytes.data() + 8, s.bytes.size() - 20);
    for (size_t j = 0; j < k; ++j) {
      const Variable &v = vars[first + j];
      uint8_t *e = s.bytes.data() + 16 + 16 * j;
      size_t width = v.numeric ? std::min(8, std::max(3, v.length)) : std::min(32767, std::max(1, v.length));
      put64(e, offsets_[first + j]);
      put32(e + 8, width);
      put16(e + 12, v.name.size() <= 8 ? 4 : 2048);
      e[14] = v.numeric ? 1 : 2;
    }
    subs.push_back(s);
  }
  const size_t firstFormat = subs.size();
  for (size_t i = 0; i < n; ++i) {
    Subheader s = makeSubheader(64, 0xFFFFFBFE, 0);
    uint8_t *p = s.bytes.data();
    put16(p + 24, fw[i]);
    put16(p + 26, fd[i]);
    put16(p + 28, iw[i]);
    put16(p + 30, id[i]);
    putRef(p + 40, informatRefs[i]);
    putRef(p + 46, formatRefs[i]);
    putRef(p + 52, labelRefs[i]);
    subs.push_back(s);
  }

  // Pack the subheaders into meta pages: pointers grow from the page header, subheaders (8-byte
  // aligned) from the page's end.
  struct Placed {
    int64_t page;
    size_t offset;
  };
  std::vector<Placed> placed(subs.size());
  std::vector<std::vector<size_t>> pages(1);
  size_t low = kPageHeader, high = pageSize_;
  for (size_t i = 0; i < subs.size(); ++i) {
    size_t len = subs[i].bytes.size();
    if (low + kPointerLen + len + 8 > high) {
      pages.emplace_back();
      low = kPageHeader;
      high = pageSize_;
    }
    high = (high - len) & ~size_t(7);
    low += kPointerLen;
    placed[i] = {int64_t(pages.size() - 1), high};
    pages.back().push_back(i);
  }
  metaPages_ = int64_t(pages.size());
  size_t formats1 = 0;
  for (size_t i = firstFormat; i < subs.size(); ++i)
    if (placed[i].page == placed[firstFormat].page) ++formats1;

  // The row size subheader, now that the layout is known (rows and pages are patched at the end).
  {
    uint8_t *p = subs[0].bytes.data();
    put64(p + kRsRowLength, rowLen_);
    put64(p + kRsFormats1, formats1);
    put64(p + kRsFormats2, n - formats1);
    put64(p + kRsPageSize, pageSize_);
    put64(p + kRsMixRows, rowsPerPage_);
    std::memset(p + 128, 0xFF, 16);
    put64(p + kRsMetaPages, metaPages_);
    put64(p + kRsLastPageSubs, pages.back().size());
    put64(p + kRsMetaPages2, metaPages_);
    put64(p + kRsLastPageSubs2, pages.back().size() + 2);
    putRef(p + kRsLabel, labelRef);
    put16(p + kRsNamesValid, 8);
    TextRef creator;
    creator.offset = 28;
    creator.length = 8;
    putRef(p + kRsCreator, creator);
    put16(p + kRsTextCount, text.blocks().size());
    put16(p + kRsMaxName, maxName);
    put16(p + kRsMaxLabel, maxLabel);
    put16(p + kRsFullPageRows, rowsPerPage_);
  }

  // The header.
  std::vector<uint8_t> h(kHeaderLen, 0);
  std::memcpy(h.data(), kMagic, 32);
  const uint8_t layout[8] = {0x33, 0x22, 0x00, 0x33, 0x33, 0x01, 0x02, '2'};  // 64-bit, aligned, little-endian, Windows
  std::memcpy(h.data() + 32, layout, 8);
  h[70] = kEncodingWindows1252;
  std::memcpy(h.data() + 84, "SAS FILE", 8);
  std::string dsname = upper(name).substr(0, 64);
  std::memset(h.data() + 92, ' ', 64);
  std::memcpy(h.data() + 92, dsname.data(), dsname.size());
  std::memcpy(h.data() + 156, "DATA    ", 8);
  put32(h.data() + 200, kHeaderLen);
  put32(h.data() + 204, pageSize_);
  std::memcpy(h.data() + 224, "9.0401M6", 8);
  std::memcpy(h.data() + 232, "X64_7PRO", 8);

  h_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                   nullptr);
  if (h_ == INVALID_HANDLE_VALUE) {
    *why = systemErrorText(GetLastError());
    return false;
  }
  bool good = writeAll(h.data(), h.size());
  std::vector<uint8_t> page(pageSize_);
  for (size_t pg = 0; good && pg < pages.size(); ++pg) {
    std::fill(page.begin(), page.end(), 0);
    put16(page.data() + 32, 0);  // meta page
    put16(page.data() + 34, pages[pg].size());
    put16(page.data() + 36, pages[pg].size());
    for (size_t k = 0; k < pages[pg].size(); ++k) {
      size_t i = pages[pg][k];
      const Subheader &s = subs[i];
      uint8_t *ptr = page.data() + kPageHeader + k * kPointerLen;
      put64(ptr, placed[i].offset);
      put64(ptr + 8, s.bytes.size());
      ptr[16] = 0;  // not compressed
      ptr[17] = s.type;
      std::memcpy(page.data() + placed[i].offset, s.bytes.data(), s.bytes.size());
    }
    if (pg == 0) rowSizeAt_ = int64_t(kHeaderLen) + int64_t(placed[0].offset);
    good = writeAll(page.data(), page.size());
  }
  if (!good) {
    *why = systemErrorText(error_);
    return false;
  }
  page_.assign(pageSize_, 0);
  return true;
}

bool Writer::flushPage() {
  if (rowsInPage_ == 0) return true;
  put16(page_.data() + 32, 0x0100);  // data page
  put16(page_.data() + 34, rowsInPage_);
  if (!writeAll(page_.data(), page_.size())) return false;
  ++dataPages_;
  rowsInPage_ = 0;
  std::fill(page_.begin(), page_.end(), 0);
  return true;
}

bool Writer::add(const std::vector<Value> &row) {
  if (rowLen_ == 0) {  // no variables: the observations are only counted
    ++rows_;
    return true;
  }
  uint8_t *r = page_.data() + kPageHeader + rowsInPage_ * rowLen_;
  for (size_t i = 0; i < info_.vars.size(); ++i) {
    const Variable &var = info_.vars[i];
    const Value *v = i < row.size() ? &row[i] : nullptr;
    uint8_t *p = r + offsets_[i];
    if (var.numeric) {
      int w = std::min(8, std::max(3, var.length));
      uint64_t u;
      char kind = v ? v->missing : '.';
      if (!kind && std::isnan(v->num)) kind = '.';
      if (kind) {
        u = 0xFFFF000000000000ULL | (uint64_t(uint8_t(~uint8_t(kind))) << 40);
      } else {
        std::memcpy(&u, &v->num, 8);
      }
      for (int k = 0; k < w; ++k) p[k] = uint8_t(u >> (8 * (8 - w + k)));
    } else {
      size_t w = size_t(std::min(32767, std::max(1, var.length)));
      size_t k = v ? std::min(v->str.size(), w) : 0;
      if (k) std::memcpy(p, v->str.data(), k);
      std::memset(p + k, ' ', w - k);
    }
  }
  ++rows_;
  if (++rowsInPage_ == rowsPerPage_) return flushPage();
  return true;
}

bool Writer::finish(std::string *why) {
  bool good = flushPage();
  int64_t pages = metaPages_ + dataPages_;
  uint8_t count[8];
  if (good) {
    put64(count, uint64_t(rows_));
    good = writeAt(rowSizeAt_ + int64_t(kRsRowCount), count, 8);
  }
  if (good) {
    put64(count, uint64_t(pages));
    good = writeAt(rowSizeAt_ + int64_t(kRsPageCount), count, 8) && writeAt(208, count, 8);
  }
  if (good) {
    // Created and modified: now, as SAS seconds (from 1960).
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    double secs = double(t / 10000ULL) / 1000.0 - 11644473600.0 + double(kSasEpochToUnix);
    uint8_t times[16];
    putDouble(times, std::floor(secs * 1000) / 1000);
    putDouble(times + 8, std::floor(secs * 1000) / 1000);
    good = writeAt(168, times, 16);
  }
  if (good && !FlushFileBuffers(h_)) {
    error_ = GetLastError();
    good = false;
  }
  if (!CloseHandle(h_) && good) {
    error_ = GetLastError();
    good = false;
  }
  h_ = INVALID_HANDLE_VALUE;
  if (!good) *why = systemErrorText(error_);
  return good;
}

}  // namespace

std::unique_ptr<Sas7bdatWriter> createSas7bdat(const std::string &path, const std::string &name,
                                               const DatasetInfo &info, std::string *why) {
  std::unique_ptr<Writer> w(new Writer);
  if (!w->create(path, name, info, why)) return nullptr;
  return std::unique_ptr<Sas7bdatWriter>(w.release());
}

}  // namespace sas
