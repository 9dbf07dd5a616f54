// peers/sas/cmdline.cpp -- parsing SAS's command line from the whole command-line text.
#include "sas/cmdline.h"

#include "sas/text.h"

namespace sas {

namespace {

class Words {
 public:
  explicit Words(const std::string &t) : t_(t) {}
  void skipBlanks() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n')) ++i_;
  }
  bool atEnd() {
    skipBlanks();
    return i_ >= t_.size();
  }
  char peek() {
    skipBlanks();
    return i_ < t_.size() ? t_[i_] : '\0';
  }
  void take() { ++i_; }
  // A quoted or bare word; a bare word ends at a blank or at stopAt.
  bool word(std::string *w, bool *quoted, char stopAt = '\0') {
    skipBlanks();
    *quoted = false;
    if (i_ >= t_.size()) return false;
    if (t_[i_] == '"') {
      size_t e = t_.find('"', i_ + 1);
      if (e == std::string::npos) return false;
      *w = t_.substr(i_ + 1, e - i_ - 1);
      *quoted = true;
      i_ = e + 1;
      return true;
    }
    size_t s = i_;
    while (i_ < t_.size() && t_[i_] != ' ' && t_[i_] != '\t' && t_[i_] != stopAt) ++i_;
    *w = t_.substr(s, i_ - s);
    return true;
  }

 private:
  const std::string &t_;
  size_t i_ = 0;
};

}  // namespace

bool parseCommandLine(const std::string &text, CommandLine *cl, std::string *why) {
  *cl = CommandLine();
  Words w(text);
  bool quoted = false;
  if (!w.word(&cl->program, &quoted)) {
    *why = "The command line is empty.";
    return false;
  }
  while (!w.atEnd()) {
    if (w.peek() == '"') {
      std::string v;
      if (!w.word(&v, &quoted)) {
        *why = "A quoted string on the command line is not closed.";
        return false;
      }
      if (!cl->sysin.empty()) {
        *why = "More than one program file was given: " + v + ".";
        return false;
      }
      cl->sysin = v;  // a program named without -sysin runs as SAS runs it
      continue;
    }
    std::string opt;
    w.word(&opt, &quoted);
    if (opt.empty() || opt[0] != '-') {
      if (!cl->sysin.empty()) {
        *why = "More than one program file was given: " + opt + ".";
        return false;
      }
      cl->sysin = opt;
      continue;
    }
    std::string name = lower(opt.substr(1));
    auto value = [&](std::string *v) {
      if (w.atEnd() || (w.peek() == '-')) {
        *why = "Missing value for the " + upper(name) + " option.";
        return false;
      }
      if (!w.word(v, &quoted)) {
        *why = "The value of the " + upper(name) + " option is a quoted string that is not closed.";
        return false;
      }
      return true;
    };
    if (name == "path") {
      if (w.peek() == '(') {
        w.take();
        while (true) {
          if (w.atEnd()) {
            *why = "The list of the PATH option is not closed with a parenthesis.";
            return false;
          }
          if (w.peek() == ')') {
            w.take();
            break;
          }
          std::string v;
          if (!w.word(&v, &quoted, ')')) {
            *why = "The value of the PATH option is a quoted string that is not closed.";
            return false;
          }
          if (!v.empty()) cl->path.push_back(v);
        }
      } else {
        std::string v;
        if (!value(&v)) return false;
        cl->path.push_back(v);
      }
    } else if (name == "print" || name == "log" || name == "sysin") {
      std::string v;
      if (!value(&v)) return false;
      (name == "print" ? cl->print : name == "log" ? cl->log : cl->sysin) = v;
    } else if (name == "splash") {
      cl->splash = true;
      if (!w.atEnd() && w.peek() != '-' && w.peek() != '"') {
        std::string v;
        Words probe = w;
        probe.word(&v, &quoted);
        if (iequals(v, "on") || iequals(v, "off")) {
          w.word(&v, &quoted);
          cl->splash = iequals(v, "on");
        }
      }
    } else if (name == "nosplash") {
      cl->splash = false;
    } else if (name == "icon" || name == "noicon") {
      cl->icon = name == "icon";
    } else {
      *why = "Unrecognized SAS option name, " + upper(opt.substr(1)) + ".";
      return false;
    }
  }
  if (cl->sysin.empty()) {
    *why = "No program to run: the -SYSIN option is required by the SAS stand-in.";
    return false;
  }
  return true;
}

}  // namespace sas
