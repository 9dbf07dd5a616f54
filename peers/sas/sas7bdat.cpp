// peers/sas/sas7bdat.cpp -- the SAS7BDAT reader: header, pages, subheaders, rows.
//
// A file is a header (its length given in the header itself) followed by pages of one size. Each
// page starts with a small page header (type, block count, subheader count) and a table of
// subheader pointers; the subheaders (row size, column size, column text, names, attributes,
// formats and labels, column list) sit at the page's end and describe the columns, rows sit after
// the pointer table (mix pages), from the page header on (data pages), or as subheaders of their
// own (compressed files). Offsets and lengths are 4 bytes in 32-bit files and 8 in 64-bit ones,
// in the byte order the header names.
//
// Every length and offset read from the file is checked against the page or the file before it
// is used, so a damaged file ends in an error message, never in a read outside a buffer; no
// allocation is larger than a page, a row or the metadata the pages themselves hold.
#include "sas/sas7bdat.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sas/text.h"

namespace sas {

namespace {

constexpr uint8_t kMagic[32] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0xC2, 0xEA, 0x81, 0x60, 0xB3, 0x14, 0x11, 0xCF, 0xBD, 0x92,
                                0x08, 0x00, 0x09, 0xC7, 0x31, 0x8C, 0x18, 0x1F, 0x10, 0x11};

// Bounds on what a header may claim. Real files use pages of 1 KB to a few MB and headers of
// 1 KB to 64 KB; anything outside these is damage, and refusing it keeps allocations small.
constexpr int64_t kMinHeader = 1024;
constexpr int64_t kMaxHeader = 1 << 20;
constexpr int64_t kMinPage = 512;
constexpr int64_t kMaxPage = 64 << 20;
constexpr int64_t kMaxRowLength = 64 << 20;
constexpr int64_t kMaxColumns = 1 << 20;

// Page types (the low bits 0x0080 flag pages that carry deleted-row marks).
constexpr unsigned kPageKindMask = 0x0F00;
constexpr unsigned kPageMeta = 0x0000;  // also 0x4000, a second kind of metadata page
constexpr unsigned kPageData = 0x0100;
constexpr unsigned kPageMix = 0x0200;
constexpr unsigned kPageAmd = 0x0400;
constexpr unsigned kPageComp = 0x9000;  // pages of freed space in compressed files: no rows
constexpr unsigned kPageHasDeleted = 0x0080;

// Subheader signatures, as the low 32 bits of the first word in the file's byte order.
constexpr uint32_t kSigRowSize = 0xF7F7F7F7;
constexpr uint32_t kSigColSize = 0xF6F6F6F6;
constexpr uint32_t kSigCounts = 0xFFFFFC00;
constexpr uint32_t kSigColText = 0xFFFFFFFD;
constexpr uint32_t kSigColName = 0xFFFFFFFF;
constexpr uint32_t kSigColAttr = 0xFFFFFFFC;
constexpr uint32_t kSigFormat = 0xFFFFFBFE;
constexpr uint32_t kSigColList = 0xFFFFFFFE;

// Subheader pointer flags: bit 0 marks a deleted (or truncated) subheader, 4 a compressed row.
constexpr uint8_t kPtrDeleted = 1;
constexpr uint8_t kPtrCompressedRow = 4;
constexpr uint8_t kPtrTypeRow = 1;

// Seconds from 1960-01-01 (SAS's epoch) to 1970-01-01.
constexpr int64_t kSasEpochToUnix = 315619200;

enum class Compression { none, rle, rdc };

// ---- Encodings ----

struct EncodingEntry {
  int code;          // header byte 70
  const char *name;  // as SAS's ENCODING= option names it, upper case
  unsigned codePage; // Windows code page; 0: none
};

// The SAS encoding codes of the single-byte ISO, PC and Windows code pages and the common CJK
// ones. Code 0 (files that do not say) is read as the session encoding.
constexpr EncodingEntry kEncodings[] = {
    {20, "UTF-8", 65001},        {28, "US-ASCII", 20127},     {29, "ISO-8859-1", 28591},
    {30, "ISO-8859-2", 28592},   {31, "ISO-8859-3", 28593},   {32, "ISO-8859-4", 28594},
    {33, "ISO-8859-5", 28595},   {34, "ISO-8859-6", 28596},   {35, "ISO-8859-7", 28597},
    {36, "ISO-8859-8", 28598},   {37, "ISO-8859-9", 28599},   {39, "ISO-8859-11", 874},
    {40, "ISO-8859-15", 28605},  {41, "CP437", 437},          {42, "CP850", 850},
    {43, "CP852", 852},          {44, "CP857", 857},          {45, "CP858", 858},
    {46, "CP862", 862},          {47, "CP864", 864},          {48, "CP865", 865},
    {49, "CP866", 866},          {50, "CP869", 869},          {51, "CP874", 874},
    {60, "WINDOWS-1250", 1250},  {61, "WINDOWS-1251", 1251},  {62, "WINDOWS-1252", 1252},
    {63, "WINDOWS-1253", 1253},  {64, "WINDOWS-1254", 1254},  {65, "WINDOWS-1255", 1255},
    {66, "WINDOWS-1256", 1256},  {67, "WINDOWS-1257", 1257},  {68, "WINDOWS-1258", 1258},
    {118, "CP950", 950},         {119, "EUC-TW", 0},          {123, "BIG-5", 950},
    {125, "GB18030", 54936},     {134, "EUC-JP", 20932},      {138, "CP932", 932},
    {140, "EUC-KR", 51949},      {141, "CP949", 949},
};

const EncodingEntry *findEncoding(int code) {
  for (const EncodingEntry &e : kEncodings)
    if (e.code == code) return &e;
  return nullptr;
}

// The session encoding. The stand-in plays a Windows SAS session, whose default encoding is
// WLATIN1, i.e. WINDOWS-1252.
constexpr unsigned kSessionCodePage = 1252;

// The five bytes that Windows-1252 leaves undefined (Win32 carries them to and from the C1
// controls U+0081, U+008D, U+008F, U+0090 and U+009D); converted text holds '?' in their place,
// since a file of the session encoding may not carry them.
bool undefinedInSession(uint8_t b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

// Converts text from a file's encoding into the session encoding. Single-byte code pages go
// through a 256-entry table made once; multi-byte ones (UTF-8, the CJK pages) through the Win32
// conversions, and only for text with a byte of 0x80 or more. Characters the session encoding
// cannot hold become '?' (no best-fit guesses: a wrong letter is worse than a visible mark).
class Transcoder {
 public:
  void setup(unsigned codePage) {
    if (codePage == 54936 && !IsValidCodePage(54936)) codePage = 936;  // GBK holds most of GB18030
    codePage_ = codePage;
    if (codePage == 0 || codePage == kSessionCodePage || codePage == 20127) {
      mode_ = Mode::identity;
      return;
    }
    CPINFO ci;
    if (IsValidCodePage(codePage) && GetCPInfo(codePage, &ci) && ci.MaxCharSize == 1) {
      mode_ = Mode::table;
      for (int b = 0; b < 256; ++b) {
        char in = char(b), out = '?';
        wchar_t w = 0;
        BOOL usedDefault = FALSE;
        if (b < 0x80) {
          out = char(b);
        } else if (MultiByteToWideChar(codePage, 0, &in, 1, &w, 1) == 1 &&
                   WideCharToMultiByte(kSessionCodePage, WC_NO_BEST_FIT_CHARS, &w, 1, &out, 1, "?",
                                       &usedDefault) == 1) {
          if (usedDefault || undefinedInSession(uint8_t(out))) out = '?';
        }
        table_[b] = uint8_t(out);
      }
      return;
    }
    mode_ = IsValidCodePage(codePage) ? Mode::multibyte : Mode::unknownMultibyte;
  }

  // out = the n bytes at p, converted; never longer than n (a character is at least one byte in
  // every encoding here and exactly one in the session's).
  void convert(const char *p, size_t n, std::string *out) {
    switch (mode_) {
      case Mode::identity:
        out->assign(p, n);
        return;
      case Mode::table:
        out->resize(n);
        for (size_t i = 0; i < n; ++i) (*out)[i] = char(table_[uint8_t(p[i])]);
        return;
      default:
        break;
    }
    size_t i = 0;
    while (i < n && uint8_t(p[i]) < 0x80) ++i;
    if (i == n) {
      out->assign(p, n);
      return;
    }
    if (mode_ == Mode::unknownMultibyte) {
      out->assign(p, n);
      for (char &c : *out)
        if (uint8_t(c) >= 0x80) c = '?';
      return;
    }
    if (wide_.size() < n) wide_.resize(n);
    int nw = MultiByteToWideChar(codePage_, 0, p, int(n), &wide_[0], int(n));
    if (nw <= 0) {
      out->assign(p, n);
      for (char &c : *out)
        if (uint8_t(c) >= 0x80) c = '?';
      return;
    }
    out->resize(n);
    BOOL usedDefault = FALSE;
    int nb = WideCharToMultiByte(kSessionCodePage, WC_NO_BEST_FIT_CHARS, wide_.data(), nw, &(*out)[0], int(n),
                                 "?", &usedDefault);
    out->resize(nb > 0 ? size_t(nb) : 0);
    for (char &c : *out)
      if (undefinedInSession(uint8_t(c))) c = '?';
  }

 private:
  enum class Mode { identity, table, multibyte, unknownMultibyte };
  Mode mode_ = Mode::identity;
  unsigned codePage_ = 0;
  uint8_t table_[256] = {};
  std::wstring wide_;
};

// ---- Decompression ----
// Both return false when the input does not decode to exactly out.size() bytes.

// RLE ("SASYZCRL"): a control byte whose high nibble is the command and low nibble a count.
bool rleDecompress(const uint8_t *in, size_t n, std::vector<uint8_t> *outv) {
  uint8_t *out = outv->data();
  const size_t cap = outv->size();
  size_t ip = 0, op = 0;
  auto fill = [&](uint8_t c, size_t k) {
    if (k > cap - op) return false;
    std::memset(out + op, c, k);
    op += k;
    return true;
  };
  auto copy = [&](size_t k) {
    if (k > cap - op || k > n - ip) return false;
    std::memcpy(out + op, in + ip, k);
    op += k;
    ip += k;
    return true;
  };
  while (ip < n) {
    uint8_t c = in[ip++];
    size_t low = c & 0x0F;
    bool good = true;
    switch (c >> 4) {
      case 0x0:  // long literal run
        if (ip >= n) return false;
        good = copy((low << 8) + in[ip++] + 64);
        break;
      case 0x4:  // long run of one byte
        if (ip + 1 >= n) return false;
        {
          size_t k = (low << 4) + in[ip] + 18;
          uint8_t b = in[ip + 1];
          ip += 2;
          good = fill(b, k);
        }
        break;
      case 0x6:  // long run of blanks
        if (ip >= n) return false;
        good = fill(' ', (low << 8) + in[ip++] + 17);
        break;
      case 0x7:  // long run of zeros
        if (ip >= n) return false;
        good = fill(0, (low << 8) + in[ip++] + 17);
        break;
      case 0x8:
        good = copy(low + 1);
        break;
      case 0x9:
        good = copy(low + 17);
        break;
      case 0xA:
        good = copy(low + 33);
        break;
      case 0xB:
        good = copy(low + 49);
        break;
      case 0xC:  // short run of one byte
        if (ip >= n) return false;
        good = fill(in[ip++], low + 3);
        break;
      case 0xD:
        good = fill('@', low + 2);
        break;
      case 0xE:
        good = fill(' ', low + 2);
        break;
      case 0xF:
        good = fill(0, low + 2);
        break;
      default:  // 0x1, 0x2, 0x3, 0x5: no such command
        return false;
    }
    if (!good) return false;
  }
  return op == cap;
}

// RDC ("SASYZCR2"): 16 control bits, each saying whether the next item is a literal byte or a
// command (runs, and copies of earlier output).
bool rdcDecompress(const uint8_t *in, size_t n, std::vector<uint8_t> *outv) {
  uint8_t *out = outv->data();
  const size_t cap = outv->size();
  size_t ip = 0, op = 0;
  unsigned bits = 0, mask = 0;
  while (ip < n) {
    mask >>= 1;
    if (mask == 0) {
      if (ip + 1 >= n) return false;
      bits = (unsigned(in[ip]) << 8) | in[ip + 1];
      ip += 2;
      mask = 0x8000;
      if (ip >= n) break;
    }
    if (!(bits & mask)) {
      if (op >= cap) return false;
      out[op++] = in[ip++];
      continue;
    }
    unsigned cmd = in[ip] >> 4, cnt = in[ip] & 0x0F;
    ++ip;
    if (cmd == 0 || cmd == 1) {  // runs of one byte
      if (cmd == 1) {
        if (ip >= n) return false;
        cnt += (unsigned(in[ip++]) << 4) + 19;
      } else {
        cnt += 3;
      }
      if (ip >= n || cnt > cap - op) return false;
      std::memset(out + op, in[ip++], cnt);
      op += cnt;
      continue;
    }
    // copies of earlier output
    if (ip >= n) return false;
    size_t ofs = cnt + 3 + (size_t(in[ip++]) << 4);
    size_t len = cmd;
    if (cmd == 2) {
      if (ip >= n) return false;
      len = size_t(in[ip++]) + 16;
    }
    if (ofs > op || len > cap - op) return false;
    for (size_t k = 0; k < len; ++k, ++op) out[op] = out[op - ofs];  // may overlap itself
  }
  return op == cap;
}

// ---- The reader ----

struct TextRef {
  unsigned index = 0, offset = 0, length = 0;
};

struct Column {
  int64_t offset = 0;  // in the row
  int width = 0;       // bytes
  bool numeric = true;
};

// A row in the current page: where its bytes are and how they are stored.
struct Slice {
  uint32_t offset, length;
  bool compressed;
};

class Sas7bdatReader : public DatasetReader {
 public:
  ~Sas7bdatReader() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool open(const std::string &path, std::string *why);
  const DatasetInfo &info() const override { return info_; }
  bool next(std::vector<Value> *row) override;
  const std::string &error() const override { return error_; }

 private:
  // Reading
  bool readAt(int64_t offset, void *p, size_t n);
  bool loadPage(int64_t index, std::string *why);
  uint64_t word(const uint8_t *p, int n) const;  // n bytes at p as an unsigned number, file order
  uint64_t pageWord(size_t at, int n) const { return word(page_.data() + at, n); }
  uint32_t signature(size_t at) const;
  // Metadata
  bool readHeader(std::string *why);
  bool scanMetadata(std::string *why);
  bool subheaderPointer(unsigned i, uint64_t *off, uint64_t *len, uint8_t *comp, uint8_t *type) const;
  void metadataSubheader(uint32_t sig, size_t off, size_t len);
  std::string text(const TextRef &ref) const;
  TextRef textRef(const uint8_t *p) const;
  bool buildColumns(std::string *why);
  bool metadataComplete() const;
  // Rows
  bool collectSlices(std::string *why);
  bool fail(const std::string &why);

  HANDLE h_ = INVALID_HANDLE_VALUE;
  int64_t fileSize_ = 0;
  bool u64_ = false, little_ = true;
  int intLen_ = 4;      // bytes of an offset or length: 4 or 8
  int bitOffset_ = 16;  // page header start: 16 or 32
  int ptrLen_ = 12;     // one subheader pointer: 12 or 24
  int64_t headerLen_ = 0, pageSize_ = 0, pageCount_ = 0;
  int encodingCode_ = 0;
  bool foreignWriter_ = false;  // the header's release is "9.0000M0", which SAS itself never writes

  // From the subheaders
  bool haveRowSize_ = false, haveColSize_ = false;
  int64_t rowLength_ = 0, rowCount_ = 0, deletedCount_ = 0, mixRows_ = 0, colCount_ = 0;
  TextRef labelRef_, compressionRef_;
  std::vector<std::string> textBlocks_;
  std::vector<TextRef> nameRefs_;
  std::vector<Column> attrs_;
  struct FormatRefs {
    TextRef format, informat, label;
    int fw = 0, fd = 0, iw = 0, id = 0;
  };
  std::vector<FormatRefs> formats_;
  std::vector<uint8_t> rowSizeRaw_;
  Compression compression_ = Compression::none;

  // Row walk
  std::vector<uint8_t> page_;
  int64_t pageIndex_ = -1;       // the page in page_
  int64_t nextPage_ = 0;         // the next page collectSlices reads
  std::vector<Slice> slices_;    // rows of the current page not yet delivered (deleted ones left out)
  size_t sliceAt_ = 0;
  int64_t physicalRows_ = 0;     // rows met so far, deleted ones included
  int64_t delivered_ = 0;
  std::vector<uint8_t> rowBuf_;  // one decompressed row
  std::vector<uint8_t> marks_;   // the current page's deleted-row bits; empty: none deleted
  std::vector<Column> cols_;
  bool done_ = false;

  mutable Transcoder tc_;  // conversion buffers only: reading a name changes no state
  DatasetInfo info_;
  std::string error_;
};

uint64_t Sas7bdatReader::word(const uint8_t *p, int n) const {
  uint64_t v = 0;
  if (little_)
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  else
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// A subheader's signature. 32-bit files and little-endian 64-bit ones keep it in the first four
// bytes (the next four are 00 or FF); big-endian 64-bit ones in the last four, except the row size
// and column size signatures, which read the same either way and come first.
uint32_t Sas7bdatReader::signature(size_t at) const {
  uint32_t first = uint32_t(pageWord(at, 4));
  if (first == kSigRowSize || first == kSigColSize || !u64_ || little_) return first;
  return uint32_t(pageWord(at + 4, 4));
}

bool Sas7bdatReader::readAt(int64_t offset, void *p, size_t n) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  if (!SetFilePointerEx(h_, at, nullptr, FILE_BEGIN)) return false;
  char *out = static_cast<char *>(p);
  while (n) {
    DWORD want = DWORD(std::min<size_t>(n, 1u << 30)), got = 0;
    if (!ReadFile(h_, out, want, &got, nullptr) || got == 0) return false;
    out += got;
    n -= got;
  }
  return true;
}

bool Sas7bdatReader::loadPage(int64_t index, std::string *why) {
  if (index == pageIndex_) return true;
  if (!readAt(headerLen_ + index * pageSize_, page_.data(), page_.size())) {
    *why = "The file is damaged: page " + std::to_string(index + 1) + " cannot be read.";
    pageIndex_ = -1;
    return false;
  }
  pageIndex_ = index;
  return true;
}

bool Sas7bdatReader::readHeader(std::string *why) {
  uint8_t h[288];
  if (fileSize_ < int64_t(sizeof h) || !readAt(0, h, sizeof h)) {
    *why = "The file is damaged: it is too short to be a SAS data set.";
    return false;
  }
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) {
    *why = "The file is not a SAS data set: its first bytes are not a SAS7BDAT signature.";
    return false;
  }
  u64_ = h[32] == 0x33;
  int a1 = h[35] == 0x33 ? 4 : 0;
  if (h[37] > 1) {
    *why = "The file is damaged: its byte order mark is neither 0 nor 1.";
    return false;
  }
  little_ = h[37] == 1;
  intLen_ = u64_ ? 8 : 4;
  bitOffset_ = u64_ ? 32 : 16;
  ptrLen_ = u64_ ? 24 : 12;
  encodingCode_ = h[70];
  foreignWriter_ = std::memcmp(h + 216 + a1 + (u64_ ? 4 : 0), "9.0000M0", 8) == 0;
  if (std::memcmp(h + 156, "DATA", 4) != 0) {
    *why = "The file is not a SAS data set: its member type is not DATA.";
    return false;
  }
  auto dbl = [&](int at) {
    uint64_t u = word(h + at, 8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  };
  auto unixTime = [](double secs1960) -> int64_t {
    if (!std::isfinite(secs1960) || std::fabs(secs1960) > 1e12) return 0;
    return int64_t(std::floor(secs1960)) - kSasEpochToUnix;
  };
  info_.created = unixTime(dbl(164 + a1));
  info_.modified = unixTime(dbl(172 + a1));
  headerLen_ = int64_t(uint32_t(word(h + 196 + a1, 4)));
  pageSize_ = int64_t(uint32_t(word(h + 200 + a1, 4)));
  uint64_t pc = word(h + 204 + a1, u64_ ? 8 : 4);
  if (headerLen_ < kMinHeader || headerLen_ > kMaxHeader || pageSize_ < kMinPage || pageSize_ > kMaxPage) {
    *why = "The file is damaged: its header gives a header length of " + std::to_string(headerLen_) +
           " and a page size of " + std::to_string(pageSize_) + " bytes.";
    return false;
  }
  if (pc > uint64_t(fileSize_) || headerLen_ + int64_t(pc) * pageSize_ > fileSize_) {
    *why = "The file is damaged: its header gives " + std::to_string(pc) + (pc == 1 ? " page of " : " pages of ") +
           std::to_string(pageSize_) + " bytes, more than its " + std::to_string(fileSize_) + " bytes hold.";
    return false;
  }
  pageCount_ = int64_t(pc);
  const EncodingEntry *enc = findEncoding(encodingCode_);
  info_.encoding = enc ? enc->name : "";
  tc_.setup(enc ? enc->codePage : 0);
  page_.resize(size_t(pageSize_));
  return true;
}

bool Sas7bdatReader::subheaderPointer(unsigned i, uint64_t *off, uint64_t *len, uint8_t *comp,
                                      uint8_t *type) const {
  size_t at = size_t(bitOffset_) + 8 + size_t(i) * size_t(ptrLen_);
  if (at + size_t(ptrLen_) > page_.size()) return false;
  *off = pageWord(at, intLen_);
  *len = pageWord(at + intLen_, intLen_);
  *comp = page_[at + 2 * intLen_];
  *type = page_[at + 2 * intLen_ + 1];
  return *off <= page_.size() && *len <= page_.size() - *off;
}

TextRef Sas7bdatReader::textRef(const uint8_t *p) const {
  TextRef r;
  r.index = unsigned(word(p, 2));
  r.offset = unsigned(word(p + 2, 2));
  r.length = unsigned(word(p + 4, 2));
  return r;
}

// The referenced text with trailing blanks and NULs removed, converted; "" when the reference
// points outside the text blocks.
std::string Sas7bdatReader::text(const TextRef &ref) const {
  if (ref.length == 0 || ref.index >= textBlocks_.size()) return "";
  const std::string &b = textBlocks_[ref.index];
  if (ref.offset >= b.size()) return "";
  size_t n = std::min<size_t>(ref.length, b.size() - ref.offset);
  while (n && (b[ref.offset + n - 1] == ' ' || b[ref.offset + n - 1] == '\0')) --n;
  std::string out;
  tc_.convert(b.data() + ref.offset, n, &out);
  return out;
}

void Sas7bdatReader::metadataSubheader(uint32_t sig, size_t off, size_t len) {
  const uint8_t *p = page_.data() + off;
  const size_t L = size_t(intLen_);
  switch (sig) {
    case kSigRowSize:
      if (haveRowSize_ || len < 16 * L) return;
      haveRowSize_ = true;
      rowLength_ = int64_t(word(p + 5 * L, intLen_));
      rowCount_ = int64_t(word(p + 6 * L, intLen_));
      deletedCount_ = int64_t(word(p + 7 * L, intLen_));
      mixRows_ = int64_t(word(p + 15 * L, intLen_));
      {
        // Text references near the end: the data set label and the compression name.
        size_t labelAt = u64_ ? 678 : 350, comprAt = u64_ ? 690 : 362;
        if (len >= comprAt + 6) {
          labelRef_ = textRef(p + labelAt);
          compressionRef_ = textRef(p + comprAt);
        }
      }
      return;
    case kSigColSize:
      if (haveColSize_ || len < 2 * L) return;
      haveColSize_ = true;
      colCount_ = int64_t(word(p + L, intLen_));
      return;
    case kSigColText:
      if (len > L) textBlocks_.emplace_back(reinterpret_cast<const char *>(p + L), len - L);
      return;
    case kSigColName:
      if (len >= 2 * L + 12)
        for (size_t i = 0, n = (len - 2 * L - 12) / 8; i < n; ++i) nameRefs_.push_back(textRef(p + L + 8 + 8 * i));
      return;
    case kSigColAttr:
      if (len >= 2 * L + 12)
        for (size_t i = 0, n = (len - 2 * L - 12) / (L + 8); i < n; ++i) {
          const uint8_t *e = p + L + 8 + i * (L + 8);
          Column c;
          c.offset = int64_t(word(e, intLen_));
          c.width = int(uint32_t(word(e + L, 4)));
          c.numeric = e[L + 6] == 1;
          attrs_.push_back(c);
        }
      return;
    case kSigFormat:
      if (len >= 3 * L + 34) {
        FormatRefs f;
        f.fw = int(word(p + 3 * L, 2));
        f.fd = int(word(p + 3 * L + 2, 2));
        f.iw = int(word(p + 3 * L + 4, 2));
        f.id = int(word(p + 3 * L + 6, 2));
        f.informat = textRef(p + 3 * L + 16);
        f.format = textRef(p + 3 * L + 22);
        f.label = textRef(p + 3 * L + 28);
        formats_.push_back(f);
      }
      return;
    default:  // subheader counts, column list and the ones not known: nothing the reader needs
      return;
  }
}

// Complete when every column is described and every text block that the names, labels and
// formats point into has been read: a file with many labels may keep a column text block on a
// later page than the subheaders that refer to it.
bool Sas7bdatReader::metadataComplete() const {
  if (!(haveRowSize_ && haveColSize_ && int64_t(nameRefs_.size()) >= colCount_ &&
        int64_t(attrs_.size()) >= colCount_ && int64_t(formats_.size()) >= colCount_))
    return false;
  size_t needed = 0;
  auto need = [&](const TextRef &r) {
    if (r.length > 0) needed = std::max<size_t>(needed, size_t(r.index) + 1);
  };
  need(labelRef_);
  for (int64_t i = 0; i < colCount_; ++i) {
    need(nameRefs_[size_t(i)]);
    const FormatRefs &f = formats_[size_t(i)];
    need(f.format);
    need(f.informat);
    need(f.label);
  }
  return textBlocks_.size() >= needed;
}

// Reads pages from the first on until the column metadata is complete (normally the first page
// or two), keeping the subheaders that describe the data set.
bool Sas7bdatReader::scanMetadata(std::string *why) {
  for (int64_t p = 0; p < pageCount_ && !metadataComplete(); ++p) {
    if (!loadPage(p, why)) return false;
    unsigned type = unsigned(pageWord(bitOffset_, 2));
    unsigned kind = type & kPageKindMask;
    if ((type & 0xF000) == kPageComp || kind == kPageData) continue;
    unsigned count = unsigned(pageWord(bitOffset_ + 4, 2));
    for (unsigned i = 0; i < count; ++i) {
      uint64_t off, len;
      uint8_t comp, ptype;
      if (!subheaderPointer(i, &off, &len, &comp, &ptype)) {
        *why = "The file is damaged: subheader " + std::to_string(i + 1) + " of page " + std::to_string(p + 1) +
               " lies outside the page.";
        return false;
      }
      if (len < size_t(intLen_) || (comp & kPtrDeleted) || comp == kPtrCompressedRow) continue;
      uint32_t sig = signature(size_t(off));
      metadataSubheader(sig, size_t(off), size_t(len));
    }
  }
  return true;
}

bool Sas7bdatReader::buildColumns(std::string *why) {
  if (!haveRowSize_ || !haveColSize_) {
    *why = "The file is damaged: it has no row size or column size subheader.";
    return false;
  }
  if (rowLength_ < 0 || rowLength_ > kMaxRowLength || (rowLength_ == 0 && colCount_ > 0)) {
    *why = "The file is damaged: it gives a row length of " + std::to_string(rowLength_) + " bytes.";
    return false;
  }
  if (colCount_ < 0 || colCount_ > kMaxColumns || colCount_ > std::max<int64_t>(rowLength_, 0)) {
    *why = "The file is damaged: it gives " + std::to_string(colCount_) + " columns.";
    return false;
  }
  if (int64_t(nameRefs_.size()) < colCount_ || int64_t(attrs_.size()) < colCount_) {
    *why = "The file is damaged: it names " + std::to_string(nameRefs_.size()) + " and describes " +
           std::to_string(attrs_.size()) + " of its " + std::to_string(colCount_) + " columns.";
    return false;
  }
  // A row holds at most a page when rows are not compressed; the counts must fit the file.
  if (rowCount_ < 0 || deletedCount_ < 0 || deletedCount_ > rowCount_ ||
      (compression_ == Compression::none && rowLength_ > pageSize_) ||
      (compression_ == Compression::none && rowLength_ > 0 && rowCount_ > pageCount_ * (pageSize_ / rowLength_))) {
    *why = "The file is damaged: it claims " + std::to_string(rowCount_) + " rows of " + std::to_string(rowLength_) +
           " bytes in " + std::to_string(pageCount_) + " pages.";
    return false;
  }
  for (int64_t i = 0; i < colCount_; ++i) {
    const Column &c = attrs_[size_t(i)];
    bool widthOk = c.numeric ? c.width >= 1 && c.width <= 8 : c.width >= 0 && c.width <= 32767;
    if (!widthOk || c.offset < 0 || c.offset > rowLength_ - c.width) {
      *why = "The file is damaged: column " + std::to_string(i + 1) + " (" + std::to_string(c.width) +
             " bytes at " + std::to_string(c.offset) + ") does not fit its " + std::to_string(rowLength_) +
             "-byte row.";
      return false;
    }
    cols_.push_back(c);
    Variable v;
    v.name = text(nameRefs_[size_t(i)]);
    v.numeric = c.numeric;
    v.length = std::max(1, c.width);  // a zero-width character column is kept one blank wide
    if (size_t(i) < formats_.size()) {
      const FormatRefs &f = formats_[size_t(i)];
      v.label = text(f.label);
      // "NAMEw.d" as the store writes formats; a character column's unnamed format is "$w.".
      auto shape = [&](std::string name, int w, int d) {
        if (name.empty() && w == 0 && d == 0) return std::string();
        if (name.empty() && !c.numeric) name = "$";
        std::string s = name;
        if (w) s += std::to_string(w);
        s += '.';
        if (d) s += std::to_string(d);
        return s;
      };
      v.format = shape(text(f.format), f.fw, f.fd);
      v.informat = shape(text(f.informat), f.iw, f.id);
    }
    info_.vars.push_back(v);
  }
  info_.nobs = rowCount_ - deletedCount_;
  info_.label = text(labelRef_);
  return true;
}

bool Sas7bdatReader::open(const std::string &path, std::string *why) {
  h_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h_ == INVALID_HANDLE_VALUE) {
    *why = "The file does not exist or cannot be opened.";
    return false;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h_, &size)) {
    *why = systemErrorText(GetLastError());
    return false;
  }
  fileSize_ = size.QuadPart;
  if (!readHeader(why) || !scanMetadata(why)) return false;
  std::string comp = text(compressionRef_);
  if (comp.empty() && !textBlocks_.empty()) {
    // Without a reference to it the name is looked for where SAS puts it: 12 bytes into the
    // first column text block.
    const std::string &b = textBlocks_[0];
    if (b.size() >= 20) comp = b.substr(12, 8);
  }
  if (comp == "SASYZCRL")
    compression_ = Compression::rle;
  else if (comp == "SASYZCR2")
    compression_ = Compression::rdc;
  info_.compression = compression_ == Compression::rle ? "CHAR" : compression_ == Compression::rdc ? "BINARY" : "NO";
  if (!buildColumns(why)) return false;
  rowBuf_.resize(size_t(rowLength_));
  return true;
}

bool Sas7bdatReader::fail(const std::string &why) {
  error_ = why;
  done_ = true;
  return false;
}

// Loads the next page that holds rows and lists them in slices_; false at the end or on damage.
bool Sas7bdatReader::collectSlices(std::string *why) {
  slices_.clear();
  sliceAt_ = 0;
  while (nextPage_ < pageCount_ && slices_.empty()) {
    if (!loadPage(nextPage_, why)) return false;
    int64_t p = nextPage_++;
    unsigned type = unsigned(pageWord(bitOffset_, 2));
    unsigned kind = type & kPageKindMask;
    if ((type & 0xF000) == kPageComp) continue;
    unsigned blocks = unsigned(pageWord(bitOffset_ + 2, 2));
    unsigned count = unsigned(pageWord(bitOffset_ + 4, 2));
    int64_t left = rowCount_ - physicalRows_;
    const uint32_t rowLen = uint32_t(rowLength_);
    // Deleted-row marks: one bit per row slot (first row in the high bit), in the last bytes of
    // the page's row area, which holds as many slots as fit with their bits.
    std::vector<uint8_t> &marks = marks_;
    marks.clear();
    auto markDeleted = [&](size_t rowStart, size_t areaEnd, size_t rows) {
      if (!(type & kPageHasDeleted) || rowLen == 0 || areaEnd <= rowStart) return;
      size_t slots = (areaEnd - rowStart) * 8 / (size_t(rowLen) * 8 + 1);
      size_t bytes = (slots + 7) / 8;
      if (slots < rows || rowStart + rows * rowLen > areaEnd - bytes) return;
      marks.assign(page_.begin() + (areaEnd - bytes), page_.begin() + areaEnd);
    };
    auto isMarked = [&](size_t i) { return i / 8 < marks.size() && (marks[i / 8] & (0x80 >> (i % 8))); };

    if (kind == kPageData) {
      size_t start = size_t(bitOffset_) + 8;
      int64_t n = std::min<int64_t>(blocks, left);
      if (rowLen == 0 || int64_t(start) + n * rowLen > pageSize_) {
        *why = "The file is damaged: page " + std::to_string(p + 1) + " claims more rows than it holds.";
        return false;
      }
      markDeleted(start, page_.size(), size_t(n));
      for (int64_t i = 0; i < n; ++i) {
        ++physicalRows_;
        if (!isMarked(size_t(i))) slices_.push_back({uint32_t(start + i * rowLen), rowLen, false});
      }
      continue;
    }
    if (kind != kPageMeta && kind != kPageMix && kind != kPageAmd) continue;  // not a page type that holds rows
    size_t areaEnd = page_.size();
    for (unsigned i = 0; i < count && left > 0; ++i) {
      uint64_t off, len;
      uint8_t comp, ptype;
      if (!subheaderPointer(i, &off, &len, &comp, &ptype)) {
        *why = "The file is damaged: subheader " + std::to_string(i + 1) + " of page " + std::to_string(p + 1) +
               " lies outside the page.";
        return false;
      }
      if (off >= size_t(bitOffset_) + 8) areaEnd = std::min<size_t>(areaEnd, size_t(off));
      if (len == 0 || ptype != kPtrTypeRow || compression_ == Compression::none) continue;
      bool row = (comp & ~kPtrDeleted) == kPtrCompressedRow;
      if (!row && comp == 0 && len >= size_t(intLen_)) {
        // An uncompressed row among the subheaders of a compressed file: any signature but a
        // metadata one.
        uint32_t sig = signature(size_t(off));
        row = sig != kSigRowSize && sig != kSigColSize && sig != kSigCounts && sig != kSigColText &&
              sig != kSigColName && sig != kSigColAttr && sig != kSigFormat && sig != kSigColList;
      }
      if (!row) continue;
      ++physicalRows_;
      --left;
      if (comp & kPtrDeleted) continue;
      if (len > rowLen) {
        *why = "The file is damaged: a compressed row of page " + std::to_string(p + 1) + " is longer than a row.";
        return false;
      }
      slices_.push_back({uint32_t(off), uint32_t(len), len < rowLen});
    }
    if (kind == kPageMix && left > 0 && rowLen > 0) {
      // Rows start at the next multiple of 8 after the pointers. Files of other programs that
      // write the release "9.0000M0" may leave no gap: there, four bytes that are neither zeros
      // nor blanks are the first row's.
      size_t start = size_t(bitOffset_) + 8 + size_t(count) * size_t(ptrLen_);
      if (start % 8) {
        bool gap = !foreignWriter_ || start + 4 > page_.size() ||
                   std::memcmp(page_.data() + start, "\0\0\0\0", 4) == 0 ||
                   std::memcmp(page_.data() + start, "    ", 4) == 0;
        if (gap) start = (start + 7) & ~size_t(7);
      }
      int64_t n = std::min<int64_t>(left, mixRows_ > 0 ? mixRows_ : left);
      if (blocks >= count) n = std::min<int64_t>(n, blocks - count);
      if (start > page_.size() || int64_t(start) + n * rowLen > pageSize_) {
        *why = "The file is damaged: page " + std::to_string(p + 1) + " claims more rows than it holds.";
        return false;
      }
      markDeleted(start, std::max(areaEnd, start), size_t(n));
      for (int64_t i = 0; i < n; ++i) {
        ++physicalRows_;
        if (!isMarked(size_t(i))) slices_.push_back({uint32_t(start + i * rowLen), rowLen, false});
      }
    }
  }
  return !slices_.empty();
}

bool Sas7bdatReader::next(std::vector<Value> *row) {
  if (done_) return false;
  // Never more rows than the data set has; fewer (pages that end early, more rows marked deleted
  // than the count says) is damage.
  if (delivered_ >= info_.nobs) {
    done_ = true;
    return false;
  }
  if (cols_.empty() && rowLength_ == 0) {  // no variables: observations of no bytes, on no page
    row->clear();
    ++delivered_;
    return true;
  }
  if (sliceAt_ == slices_.size()) {
    std::string why;
    if (physicalRows_ >= rowCount_ || !collectSlices(&why)) {
      if (!why.empty()) return fail(why);
      return fail("The file is damaged: it ends after " + std::to_string(delivered_) + " of its " +
                  std::to_string(info_.nobs) + " observations.");
    }
  }
  const Slice &s = slices_[sliceAt_++];
  const uint8_t *r = page_.data() + s.offset;
  if (s.compressed) {
    const uint8_t *in = page_.data() + s.offset;
    bool good = compression_ == Compression::rle ? rleDecompress(in, s.length, &rowBuf_)
                                                 : rdcDecompress(in, s.length, &rowBuf_);
    if (!good)
      return fail("The file is damaged: compressed observation " + std::to_string(delivered_ + 1) +
                  " does not decompress to a whole row.");
    r = rowBuf_.data();
  }
  const size_t ncols = cols_.size();
  if (row->size() != ncols) row->resize(ncols);
  Value *out = row->data();
  for (size_t i = 0; i < ncols; ++i) {
    const Column &c = cols_[i];
    const uint8_t *p = r + c.offset;
    Value &v = out[i];
    if (c.numeric) {
      // A number of w bytes holds the w most significant bytes of a double.
      uint64_t u = 0;
      if (little_) {
        std::memcpy(reinterpret_cast<uint8_t *>(&u) + (8 - c.width), p, size_t(c.width));
      } else {
        for (int k = 0; k < c.width; ++k) u = (u << 8) | p[k];
        u <<= 8 * (8 - c.width);
      }
      if ((u & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL && (u & 0x000FFFFFFFFFFFFFULL)) {
        // SAS's missing values are NaNs whose fifth byte is the complement of the kind. UNIX
        // hosts write 0 for "._", 1 for "." and 2 to 27 for ".A" to ".Z"; Windows hosts the
        // character itself ('_', '.', 'A' to 'Z'). Any other NaN reads as ".".
        unsigned k = unsigned(~(u >> 40)) & 0xFF;
        v.missing = k == 0 || k == '_'          ? '_'
                    : k >= 2 && k <= 27         ? char('A' + k - 2)
                    : k >= 'A' && k <= 'Z'      ? char(k)
                                                : '.';
        v.num = 0;
      } else {
        std::memcpy(&v.num, &u, 8);
        v.missing = 0;
      }
    } else {
      tc_.convert(reinterpret_cast<const char *>(p), size_t(c.width), &v.str);
      if (v.str.size() < size_t(info_.vars[i].length)) v.str.resize(size_t(info_.vars[i].length), ' ');
      v.missing = 0;
    }
  }
  ++delivered_;
  return true;
}

}  // namespace

std::string sas7bdatEncodingName(int code) {
  const EncodingEntry *e = findEncoding(code);
  return e ? e->name : "";
}

std::string toSessionEncoding(const std::string &text, unsigned codePage) {
  Transcoder t;
  t.setup(codePage);
  std::string out;
  t.convert(text.data(), text.size(), &out);
  return out;
}

std::unique_ptr<DatasetReader> openSas7bdat(const std::string &path, std::string *why) {
  std::unique_ptr<Sas7bdatReader> r(new Sas7bdatReader);
  if (!r->open(path, why)) return nullptr;
  return std::unique_ptr<DatasetReader>(r.release());
}

}  // namespace sas
