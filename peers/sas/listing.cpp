// peers/sas/listing.cpp -- listing pages: title lines, date and page number, centring, page breaks.
#include "sas/listing.h"

#include <cstdio>

#include "sas/calendar.h"
#include "sas/text.h"

namespace sas {

namespace {

// text placed at column col of a line of blanks (the line grows as needed).
void put(std::string *line, size_t col, const std::string &text) {
  if (line->size() < col + text.size()) line->resize(col + text.size(), ' ');
  line->replace(col, text.size(), text);
}

}  // namespace

std::string listingDate(int64_t t) {
  static const char *const kDays[] = {"Thursday", "Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday"};
  static const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  int64_t secs = t - days * 86400;
  int y = 0, m = 0, d = 0;
  civilDate(days + kSasDaysAt1970, &y, &m, &d);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02d:%02d %s, %s %d, %d", int(secs / 3600), int(secs / 60 % 60),
                kDays[((days % 7) + 7) % 7], kMonths[m - 1], int(d), int(y));
  return buf;
}

Listing::Listing(Session &session, LogSink *sink) : session_(session), sink_(sink) {}

int Listing::margin(int width) const {
  int ls = session_.options.linesize;
  return session_.options.center && width < ls ? (ls - width) / 2 : 0;
}

void Listing::newPage() {
  const Options &o = session_.options;
  int ls = o.linesize;
  int page = session_.nextPage++;
  if (!pages_) first_ = page;
  ++pages_;
  open_ = true;
  std::vector<std::string> titles;
  for (const auto &t : session_.titles) titles.push_back(t.second);
  if (session_.titles.empty()) titles.push_back("The SAS System");
  std::vector<std::string> lines;
  for (const std::string &t : titles) {
    std::string l;
    std::string text = t.size() > size_t(ls) ? t.substr(0, size_t(ls)) : t;
    put(&l, size_t(margin(int(text.size()))), text);
    lines.push_back(l);
  }
  if (lines.empty()) lines.push_back("");
  // Date and page number at the right of the first title line; the date moves to the second line
  // when both do not fit beside the title.
  char num[24];
  std::snprintf(num, sizeof num, "%4d", page);
  std::string date = o.date ? listingDate(session_.started) : "";
  std::string right = date + (o.number ? std::string(num) : "");
  auto fits = [&](const std::string &l, const std::string &r) { return rtrim(l).size() + 1 + r.size() <= size_t(ls); };
  if (fits(lines[0], right)) {
    put(&lines[0], size_t(ls) - right.size(), right);
  } else {
    // Only the digits: a title may run up to the blank before them.
    std::string digits = std::to_string(page);
    if (o.number) put(&lines[0], size_t(ls) - digits.size(), digits);
    if (!date.empty()) {
      if (lines.size() < 2) lines.push_back("");
      if (fits(lines[1], date)) put(&lines[1], size_t(ls) - date.size(), date);
      else lines.insert(lines.begin() + 1, std::string(size_t(ls) - date.size(), ' ') + date);
    }
  }
  lines[0] = "\f" + lines[0];
  for (const std::string &l : lines)
    if (sink_) sink_->line(rtrim(l));
  if (sink_) sink_->line("");
  used_ = int(lines.size()) + 1;
}

int Listing::linesLeft() const { return open_ ? session_.options.pagesize - used_ : 0; }

void Listing::line(const std::string &text) {
  if (!open_ || used_ >= session_.options.pagesize) newPage();
  if (sink_) sink_->line(text);
  ++used_;
}

void Listing::centred(const std::string &text) {
  line(std::string(size_t(margin(int(text.size()))), ' ') + text);
}

std::string Listing::pagesNote() const {
  if (!pages_) return "";
  if (pages_ == 1) return "page " + std::to_string(first_);
  return "pages " + std::to_string(first_) + "-" + std::to_string(first_ + pages_ - 1);
}

}  // namespace sas
