// bench/kernel_bench.cpp -- the kernel stand-in's link reader (kernel::getExpr) on a large answer:
// a list of 1,000,000 rows of 10 reals, the same rows as 8 reals and 2 strings, and a Dataset's
// rows (a list of 1,000,000 Associations of 10 Rule[name, value], 8 reals and 2 strings), each put
// onto a loopback link and read back whole; prints values per second and memory.
//
//   kernel_bench                 runs each case in a child process of its own, so that every peak
//                                is the case's own
//   kernel_bench ROWS SHAPE      one case (SHAPE reals, mixed or dataset), its figures on one line
//
// Memory is committed memory (PagefileUsage). "wire" is the answer's WXF encoding, counted as it is
// put (the loopback link holds it encoded until the first get; it then decodes it into its readable
// form, about the same size, freeing the encoding as it goes, and frees each part of that form as
// the reader passes it). "peak" is the most committed memory over the state before the answer was
// put, sampled every millisecond by a second thread (the system's own peak figure is not kept up
// to date under Wine), while the reader builds the kernel's expression. "kept" is what the kernel's
// expression holds once the whole answer has been read, and "B/value" that per value. The gets
// alone are timed on a second copy of the answer, put after the first was read.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/linkio.h"
#include "wstp.h"
#include "benchSupport.h"

namespace {

const int kCols = 10;
// Column names of a usual length, as an import's Dataset has them.
const char *const kNames[kCols] = {"unit_price", "quantity", "customer",  "order_date", "discount",
                                   "net_amount", "ship_time", "region",   "weight_kg",  "score"};
const char *const kTexts[] = {"", "a", "Smith", "Wu", "2024-06", "x", "Johnson", "Z"};
const int kNTexts = sizeof kTexts / sizeof kTexts[0];

enum Shape { kReals, kMixed, kDataset };

size_t varintSize(size_t v) {
  size_t n = 1;
  while (v >>= 7) ++n;
  return n;
}

// Puts onto the link and counts the encoding's bytes as the link writes them.
struct Writer {
  WSLINK link;
  size_t wire = 2;  // the "8:" header
  bool ok = true;
  void function(const char *head, int n) {
    ok = ok && WSPutFunction(link, head, n);
    wire += 1 + varintSize((size_t)n) + 1 + varintSize(strlen(head)) + strlen(head);
  }
  void real(double v) {
    ok = ok && WSPutDouble(link, v);
    wire += 9;
  }
  void string(const char *s) {
    size_t n = strlen(s);
    ok = ok && WSPutByteString(link, reinterpret_cast<const unsigned char *>(s), (int)n);
    wire += 1 + varintSize(n) + n;
  }
};

bool isTextColumn(int c) { return c == 2 || c == 7; }

void putRows(Writer &w, long long rows, Shape shape) {
  w.function("List", (int)rows);
  for (long long r = 0; r < rows; ++r) {
    w.function(shape == kDataset ? "Association" : "List", kCols);
    for (int c = 0; c < kCols; ++c) {
      if (shape == kDataset) {
        w.function("Rule", 2);
        w.string(kNames[c]);
      }
      if (shape != kReals && isTextColumn(c))
        w.string(kTexts[(r + c) % kNTexts]);
      else
        w.real((double)(r % 20000) * 0.5 + c);
    }
  }
}

// The link's own gets over one whole expression, building nothing: what any reader of the link
// pays at least (a function's head read as a symbol, as a plain reader does). 0 on a failed get.
int walkGets(WSLINK link) {
  std::vector<long long> left;  // parts still to read of each open function
  for (;;) {
    int type = WSGetType(link);
    if (type == WSTKFUNC) {
      int n = 0;
      if (WSGetNext(link) != WSTKFUNC || !WSGetArgCount(link, &n)) return 0;
      left.push_back(n + 1);
      continue;
    }
    if (type == WSTKREAL) {
      double d;
      if (!WSGetDouble(link, &d)) return 0;
    } else if (type == WSTKINT) {
      wsint64 i;
      if (!WSGetInteger64(link, &i)) return 0;
    } else if (type == WSTKSTR) {
      const unsigned char *p;
      int n;
      if (!WSGetByteString(link, &p, &n, 0)) return 0;
      WSReleaseByteString(link, p, n);
    } else if (type == WSTKSYM) {
      const char *p;
      if (!WSGetSymbol(link, &p)) return 0;
      WSReleaseSymbol(link, p);
    } else {
      return 0;
    }
    for (;;) {
      if (left.empty()) return 1;
      if (--left.back() > 0) break;
      left.pop_back();
    }
  }
}

// One case in this process: 0 on success.
int runCase(long long rows, Shape shape) {
  WSENV env = WSInitialize(nullptr);
  int err = 0;
  WSLINK link = WSLoopbackOpen(env, &err);
  if (!link) {
    fprintf(stderr, "kernel_bench: no loopback link (error %d)\n", err);
    return 2;
  }
  const size_t base = committed();
  Writer w{link};
  putRows(w, rows, shape);
  if (!w.ok || !WSEndPacket(link)) {
    fprintf(stderr, "kernel_bench: putting the answer failed (error %d)\n", WSError(link));
    return 3;
  }
  const size_t held = committed();

  std::atomic<bool> done(false);
  std::atomic<size_t> peak(held);
  std::thread sampler([&] {
    while (!done) {
      size_t now = committed();
      if (now > peak) peak = now;
      Sleep(1);
    }
  });
  // The first get makes the link decode the held encoding into its readable form; timed on its
  // own.
  double tDecode = nowSeconds();
  WSGetType(link);
  double t0 = nowSeconds();
  kernel::Expr e;
  int got = kernel::getExpr(link, &e);
  double t1 = nowSeconds();
  size_t after = committed();
  done = true;
  sampler.join();
  size_t top = peak > after ? (size_t)peak : after;
  if (got != 1 || !e || e->args.size() != (size_t)rows || e->args[0]->args.size() != (size_t)kCols) {
    fprintf(stderr, "kernel_bench: the reader failed (%d, error %d)\n", got, WSError(link));
    return 4;
  }
  size_t kept = committed() - base;  // the link has let go of the answer as it was read
  // The gets alone, over a second copy of the answer.
  Writer w2{link};
  putRows(w2, rows, shape);
  if (!w2.ok || !WSEndPacket(link) || !WSNewPacket(link) || WSGetType(link) != WSTKFUNC) {
    fprintf(stderr, "kernel_bench: putting the second answer failed (error %d)\n", WSError(link));
    return 3;
  }
  double tWalk = nowSeconds();
  int walked = walkGets(link);
  tWalk = nowSeconds() - tWalk;
  WSClose(link);
  const double values = (double)rows * kCols;
  static const char *const names[] = {"list of reals", "list, 2 texts", "Dataset rows"};
  printf("%9lld rows, %-13s %6.2f M values/s (%.3f s; the link's decoding before it %.3f s)   wire %6.1f MiB   held %6.1f MiB   peak %7.1f MiB "
         "(%.2f x wire)   kept %6.1f MiB (%5.1f B/value)\n"
         "%9s  the link's gets alone, nothing built: %6.2f M values/s (%.3f s)%s\n",
         rows, names[shape], values / (t1 - t0) / 1e6, t1 - t0, t0 - tDecode, mib((double)w.wire), mib((double)(held - base)),
         mib((double)(top - base)), (double)(top - base) / (double)w.wire, mib((double)kept), (double)kept / values, "",
         values / tWalk / 1e6, tWalk, walked ? "" : " (a get failed)");
  printf("BENCH kernel getExpr, %lld rows, %s %.2f Mval/s\n", rows, names[shape], values / (t1 - t0) / 1e6);
  if (walked)
    printf("BENCH kernel the link's gets alone, %lld rows, %s %.2f Mval/s\n", rows, names[shape], values / tWalk / 1e6);
  printf("BENCH memory kernel_bench getExpr peak over wire, %lld rows, %s %.1f MiB\n", rows, names[shape],
         mib((double)(top - base)));
  fflush(stdout);
  e = nullptr;
  WSDeinitialize(env);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3) {
    Shape shape = strcmp(argv[2], "dataset") == 0 ? kDataset : strcmp(argv[2], "mixed") == 0 ? kMixed : kReals;
    return runCase(atoll(argv[1]), shape);
  }
  printf("kernel::getExpr on a loopback link, rows of 10 values\n");
  fflush(stdout);
  const char *const shapes[] = {"reals", "mixed", "dataset"};
  int rc = 0;
  for (const char *shape : shapes) {
    std::string args = std::string("1000000 ") + shape;
    long code = runSelfCase("kernel_bench", args.c_str());
    if (code < 0) return 1;
    if (code != 0) rc = 1;
  }
  return rc;
}
