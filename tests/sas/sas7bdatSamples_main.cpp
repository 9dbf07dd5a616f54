// tests/sas/sas7bdatSamples_main.cpp -- writes the SAS7BDAT writer's samples into a folder, each
// as <member>.sas7bdat with <member>.json describing what it holds, for other readers to check.
// Each sample is written twice: straight through the writer, and as <member>_t400 by the task
// loop's export (task 400) from a data exchange file written through calyx.dll as the link
// program writes one, so that other readers open what the export makes too.
//
//   sas7bdatSamples.exe FOLDER
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "calyx.h"
#include "sas/sas7bdat.h"
#include "sas/session.h"
#include "sas/taskLoop.h"
#include "sas7bdatSamples.h"

namespace {

std::string exeFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of("\\/"));
}

bool writeJson(const std::string &path, const samples::Sample &s) {
  FILE *f = std::fopen(path.c_str(), "wb");
  std::string json = samples::describe(s);
  bool good = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
  if (f && std::fclose(f) != 0) good = false;
  return good;
}

// The sample into the exchange file at blob through calyx.dll's write API; false with its error.
bool writeBlob(const std::string &blob, const samples::Sample &s, std::string *why) {
  const sas::DatasetInfo &info = s.ds.info;
  auto opt = [](const std::string &t) { return t.empty() ? nullptr : t.c_str(); };
  bool ok = setpathtoblob(blob.c_str()) == 0 && setnvarsinblob((int)info.vars.size()) == 0;
  for (size_t i = 0; ok && i < info.vars.size(); ++i) {
    const sas::Variable &v = info.vars[i];
    ok = setvnameinblob((int)i + 1, v.numeric ? 0 : 1, v.length, v.name.c_str(), opt(v.label), opt(v.format),
                        opt(v.informat)) == 0;
  }
  ok = ok && setdslabelinblob(opt(info.label)) == 0 && setnobsinblob((long long)s.ds.rows.size()) == 0 &&
       setreadwritemode(4) == 0 && setwriteblobphase(0) == 0;
  for (size_t r = 0; ok && r < s.ds.rows.size(); ++r) {
    for (size_t i = 0; ok && i < info.vars.size(); ++i) {
      const sas::Value &v = s.ds.rows[r][i];
      int col = (int)i + 1;
      if (!info.vars[i].numeric) ok = setvvalsinblob(col, v.str.c_str()) == 0;
      else if (v.missing) ok = setvvalnmissinblob(col, v.missing, nullptr) == 0;
      else ok = setvvalninblob(col, v.num, nullptr) == 0;
    }
    ok = ok && setwriteblobphase(1) == 0;
  }
  ok = ok && setwriteblobphase(2) == 0;
  if (!ok) *why = getlasterrorfromblob();
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sas7bdatSamples FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  for (const samples::Sample &s : samples::writerSamples()) {
    std::string why, base = dir + "\\" + s.member;
    std::unique_ptr<sas::Sas7bdatWriter> w = sas::createSas7bdat(base + ".sas7bdat", s.member, s.ds.info, &why);
    bool good = w != nullptr;
    for (size_t r = 0; good && r < s.ds.rows.size(); ++r) good = w->add(s.ds.rows[r]);
    if (good) good = w->finish(&why);
    if (!good || !writeJson(base + ".json", s)) {
      std::fprintf(stderr, "sas7bdatSamples: %s: %s\n", s.member.c_str(), why.empty() ? "cannot write" : why.c_str());
      return 1;
    }
  }
  // The same samples through task 400, into the folder as the library SAMPLES; calyx.dll is the
  // one beside this program, as the stand-in loads it from the installation folder.
  sas::Session session;
  session.assignLibref("SAMPLES", dir);
  sas::TaskLoopConfig cfg;
  cfg.installFolders = {exeFolder()};
  sas::TaskLoop loop(cfg, session);
  const std::string blob = dir + "\\export.blob";
  for (samples::Sample s : samples::writerSamples()) {
    s.member += "_t400";
    std::string why, ldm = "samples." + s.member;
    if (!writeBlob(blob, s, &why)) {
      std::fprintf(stderr, "sas7bdatSamples: %s: the exchange file: %s\n", s.member.c_str(), why.c_str());
      return 1;
    }
    TaskRequest req;
    req.nTaskId = eCalyxTaskID_export;
    req.pszString[0] = ldm.c_str();
    req.nLength[0] = (int)ldm.size();
    req.pszString[1] = blob.c_str();
    req.nLength[1] = (int)blob.size();
    sas::TaskReply r = loop.process(req);
    if (r.code != kTaskRCDoneWithStatus || !writeJson(dir + "\\" + s.member + ".json", s)) {
      std::fprintf(stderr, "sas7bdatSamples: %s: task 400 answered %d: %s\n", s.member.c_str(), r.code, r.text.c_str());
      return 1;
    }
  }
  DeleteFileA(blob.c_str());
  return 0;
}
