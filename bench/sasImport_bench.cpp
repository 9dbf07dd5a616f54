// bench/sasImport_bench.cpp -- the SAS stand-in's task 300: a data set of six columns (a date, a
// datetime, two numbers with formats, two texts) written into an exchange file through calyx.dll
// with formatted texts, then the same without them, at 250,000 and 1,000,000 observations (or the
// counts given); prints observations and values per second each way, the exchange file's size,
// where the time of the formatted pass goes (reading the rows, writing their formatted texts, the
// rest in calyx.dll), and the process's peak working set after each count (the rows are streamed,
// so it stays flat and far below the data's size).
//
//   sasImport_bench [observations ...]
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/formats.h"
#include "sas/session.h"
#include "sas/taskLoop.h"
#include "benchSupport.h"

namespace {

std::string exeFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of("\\/"));
}

// Reads the data set without writing it, then again writing each formatted column's texts as the
// import does: the seconds of each pass.
void phases(sas::Session &session, double *readSeconds, double *formatSeconds) {
  std::string why;
  std::vector<sas::Value> row;
  std::unique_ptr<sas::DatasetReader> r = sas::openDataset(session.workFolder(), "big", &why);
  double t0 = nowSeconds();
  while (r->next(&row)) {
  }
  *readSeconds = nowSeconds() - t0;
  r = sas::openDataset(session.workFolder(), "big", &why);
  const sas::DatasetInfo &info = r->info();
  std::vector<sas::ValueFormatter> fmts(info.vars.size());
  std::vector<bool> has(info.vars.size(), false);
  for (size_t i = 0; i < info.vars.size(); ++i) {
    sas::FormatSpec spec;
    if (!info.vars[i].format.empty() && sas::parseFormatSpec(info.vars[i].format, &spec)) {
      fmts[i] = sas::ValueFormatter(spec, info.vars[i].numeric, &session);
      has[i] = true;
    }
  }
  std::string text;
  size_t bytes = 0;
  t0 = nowSeconds();
  while (r->next(&row))
    for (size_t i = 0; i < row.size(); ++i)
      if (has[i] && !row[i].missing) {
        fmts[i].format(row[i], &text);
        bytes += text.size();
      }
  *formatSeconds = nowSeconds() - t0 - *readSeconds;
  if (bytes == 0) fprintf(stderr, "no formatted text was written\n");
}

int run(long long nobs) {

  sas::Session session;
  sas::DatasetInfo info;
  info.vars = {{"born", true, 8, "", "DATE9.", ""},     {"stamp", true, 8, "", "DATETIME20.", ""},
               {"amount", true, 8, "", "COMMA12.2", ""}, {"ratio", true, 8, "", "PERCENT8.1", ""},
               {"name", false, 16, "", "", ""},          {"code", false, 4, "", "$CHAR4.", ""}};
  std::string why;
  auto writer = sas::createDataset(session.workFolder(), "big", info, &why);
  if (!writer) {
    fprintf(stderr, "cannot make the data set: %s\n", why.c_str());
    return 1;
  }
  std::vector<sas::Value> row(6);
  for (long long r = 0; r < nobs; ++r) {
    row[0] = sas::Value::number(double(r % 30000));
    row[1] = sas::Value::number(double(r) * 37.0);
    row[2] = r % 17 ? sas::Value::number(double(r) * 1.25) : sas::Value::missingNumber();
    row[3] = sas::Value::number(double(r % 1000) / 1000.0);
    row[4] = sas::Value::text("name " + std::to_string(r % 977));
    row[5] = sas::Value::text(r % 2 ? "ab" : "wxyz");
    if (!writer->add(row)) {
      fprintf(stderr, "cannot add a row\n");
      return 1;
    }
  }
  if (!writer->commit(&why)) {
    fprintf(stderr, "cannot commit: %s\n", why.c_str());
    return 1;
  }
  sas::TaskLoopConfig cfg;
  cfg.installFolders = {exeFolder()};
  std::string blob = session.workFolder() + "\\bench.blob";
  cfg.printtoLog = session.workFolder() + "\\p.log";
  sas::TaskLoop loop(cfg, session);
  std::string ldm = "work.big";
  const double values = double(nobs) * double(info.vars.size());
  for (int formatted = 1; formatted >= 0; --formatted) {
    TaskRequest req;
    req.nTaskId = eCalyxTaskID_import;
    req.pszString[0] = ldm.c_str(), req.nLength[0] = (int)ldm.size();
    req.pszString[1] = blob.c_str(), req.nLength[1] = (int)blob.size();
    req.importWords[0] = req.importWords[1] = formatted;
    double t0 = nowSeconds();
    sas::TaskReply r = loop.process(req);
    double t1 = nowSeconds();
    if (r.code != kTaskRCDone) {
      fprintf(stderr, "task 300 failed: %s\n", r.text.c_str());
      return 1;
    }
    WIN32_FILE_ATTRIBUTE_DATA fa;
    GetFileAttributesExA(blob.c_str(), GetFileExInfoStandard, &fa);
    double mb = (double)(((unsigned long long)fa.nFileSizeHigh << 32) | fa.nFileSizeLow) / 1048576.0;
    printf("task 300 %s: %lld observations in %.2f s, %.0f observations/s, %.2f M values/s, exchange file %.1f MiB\n",
           formatted ? "with formatted texts" : "values only", nobs, t1 - t0, (double)nobs / (t1 - t0),
           values / (t1 - t0) / 1e6, mb);
    printf("BENCH sasimport task 300, %lld obs, %s %.2f Mval/s\n", nobs, formatted ? "with formatted texts" : "values only",
           values / (t1 - t0) / 1e6);
    if (formatted) {
      double read = 0, format = 0;
      phases(session, &read, &format);
      printf("  of which reading the rows %.2f s, their formatted texts %.2f s, the rest (calyx.dll, the loop) %.2f s\n",
             read, format, (t1 - t0) - read - format);
    }
  }
  PROCESS_MEMORY_COUNTERS pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) {
    printf("peak working set after %lld observations %.1f MiB\n", nobs, (double)pmc.PeakWorkingSetSize / 1048576.0);
    printf("BENCH memory sasImport_bench peak working set, %lld obs %.1f MiB\n", nobs,
           (double)pmc.PeakWorkingSetSize / 1048576.0);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<long long> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(atoll(argv[i]));
  if (counts.empty()) counts = {250000, 1000000};
  for (long long n : counts)
    if (run(n)) return 1;
  return 0;
}
