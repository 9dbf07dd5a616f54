// tests/sas/sas7bdatSamples_main.cpp -- writes the SAS7BDAT writer's samples into a folder, each
// as <member>.sas7bdat with <member>.json describing what it holds, for other readers to check.
//
//   sas7bdatSamples.exe FOLDER
#include <cstdio>
#include <memory>
#include <string>

#include "sas/sas7bdat.h"
#include "sas7bdatSamples.h"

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
    FILE *f = good ? std::fopen((base + ".json").c_str(), "wb") : nullptr;
    std::string json = samples::describe(s);
    if (!f || std::fwrite(json.data(), 1, json.size(), f) != json.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "sas7bdatSamples: %s: %s\n", s.member.c_str(), why.empty() ? "cannot write" : why.c_str());
      return 1;
    }
  }
  return 0;
}
