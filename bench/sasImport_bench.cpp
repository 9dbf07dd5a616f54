// bench/sasImport_bench.cpp -- the SAS stand-in's task 300: a data set of 200,000 observations of
// six columns (a date, a datetime, two numbers with formats, two texts) written into an exchange
// file through calyx.dll with formatted texts, then the same without them; prints observations
// per second each way, the exchange file's size and the process's peak working set (the rows are
// streamed, so it stays far below the data's size).
//
//   sasImport_bench [observations]
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "sas/dataset.h"
#include "sas/session.h"
#include "sas/taskLoop.h"

namespace {

double nowSeconds() {
  static LARGE_INTEGER freq;
  if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return (double)t.QuadPart / (double)freq.QuadPart;
}

std::string exeFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of("\\/"));
}

}  // namespace

int main(int argc, char **argv) {
  long long nobs = argc > 1 ? atoll(argv[1]) : 200000;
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
    printf("task 300 %s: %lld observations in %.2f s, %.0f observations/s, exchange file %.1f MiB\n",
           formatted ? "with formatted texts" : "values only", nobs, t1 - t0, (double)nobs / (t1 - t0), mb);
  }
  PROCESS_MEMORY_COUNTERS pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
    printf("peak working set %.1f MiB\n", (double)pmc.PeakWorkingSetSize / 1048576.0);
  return 0;
}
