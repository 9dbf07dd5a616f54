// peers/sas/listing.h -- the page writer of the listing: every page starts with a form feed and the
// title lines (TITLE texts, "The SAS System" when none was given), the first carrying the session's
// date and the page number at the right; a blank line follows the titles. Pages break at PAGESIZE,
// lines are LINESIZE wide, and text is centred when CENTER is on. Page numbers run on through the
// session, as procedures print one after another.
#ifndef TESSEL_SAS_LISTING_H
#define TESSEL_SAS_LISTING_H

#include <cstdint>
#include <string>

#include "sas/log.h"
#include "sas/session.h"

namespace sas {

// The date on the title line: "10:04 Friday, March 7, 2014" for a local time in seconds since 1970.
std::string listingDate(int64_t localSeconds);

class Listing {
 public:
  // sink may be null: nothing is written, pages are still counted.
  Listing(Session &session, LogSink *sink);
  // Starts a page (the next number of the session).
  void newPage();
  // One body line; starts a page first when none is open or the page is full.
  void line(const std::string &text);
  // A line centred in the line size (CENTER), or at the left margin.
  void centred(const std::string &text);
  // The left margin that centres a block width columns wide (0 with NOCENTER).
  int margin(int width) const;
  // Body lines still free on the open page (0 when none is open).
  int linesLeft() const;
  int pagesPrinted() const { return pages_; }
  int firstPage() const { return first_; }
  // "page 3" or "pages 3-4", for the NOTE after the step; empty when nothing was printed.
  std::string pagesNote() const;

 private:
  Session &session_;
  LogSink *sink_;
  int used_ = 0;     // lines of the open page, titles included
  int pages_ = 0;    // pages this writer started
  int first_ = 0;    // the first of them
  bool open_ = false;
};

}  // namespace sas

#endif
