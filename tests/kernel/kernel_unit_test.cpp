// tests/kernel/kernel_unit_test.cpp -- the kernel stand-in's reader, printer, messages, installed
// patterns and evaluator, without a program on the other end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <cstring>
#include <climits>
#include <cmath>

#include "kernel/dialogscript.h"
#include "kernel/externals.h"
#include "kernel/kernel.h"
#include "kernel/linkio.h"
#include "kernel/messages.h"
#include "kernel/parser.h"
#include "kernel/printer.h"
#include "kernel/sasrecord.h"
#include "kernel/system.h"
#include "kernel/typedanswer.h"
#include "kernel/typedinput.h"

using namespace kernel;

namespace {

Expr parsed(const std::string &text) {
  std::string why;
  Expr e = parseExpression(text, &why);
  EXPECT_TRUE(e) << text << ": " << why;
  return e ? e : mkSymbol("$ParseFailed");
}

// Runs inputs through a fresh kernel and returns its transcript.
std::string transcriptOf(const std::string &inputs) {
  Transcript out(nullptr, true);
  {
    Kernel k(out, KernelOptions{".", 5, "", ""});
    k.runText(inputs);
  }
  return out.captured();
}

// Runs inputs through a fresh kernel with the given installation folder.
std::string transcriptIn(const std::string &installDir, const std::string &inputs) {
  Transcript out(nullptr, true);
  {
    Kernel k(out, KernelOptions{installDir, 5, "", ""});
    k.runText(inputs);
  }
  return out.captured();
}

// A folder of its own below the temp folder, removed at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    std::string why;
    path = makeUniqueFolder(tmp, "kernel-unit-", &why);
    EXPECT_FALSE(path.empty()) << why;
  }
  ~ScratchFolder() { removeTree(path); }
  std::string file(const std::string &rel, const std::string &content = "x") const {
    std::string p = path + "\\" + rel;
    std::string why;
    EXPECT_TRUE(writeFileBytes(p, content, &why)) << p << ": " << why;
    return p;
  }
  std::string folder(const std::string &rel) const {
    std::string p = path + "\\" + rel;
    EXPECT_TRUE(CreateDirectoryA(p.c_str(), nullptr)) << p;
    return p;
  }
  std::string path;
};

std::string contentOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text after "Out[n]= " of the last Out line of a transcript.
std::string lastOut(const std::string &transcript) {
  size_t at = transcript.rfind("Out[");
  if (at == std::string::npos) return "";
  size_t start = transcript.find("= ", at) + 2;
  return transcript.substr(start, transcript.find('\n', start) - start);
}

// Real texts sent at installation, as the program sends them.
const char kImportPattern[] =
    "tslImport[Libname_Rule:\"\", LibDotMember_Rule:\"\", Path_Rule:\"\", "
    "ApplyFormatToType_Rule:{}, FormatLibs_Rule:{}, Protected_Rule:False, MMDataset_Rule:True, "
    "NumberRows_Rule:True, MaxRows_Rule:0 ]";
const char kImportArgs[] =
    "{ Libname, LibDotMember, Path, ApplyFormatToType, FormatLibs, Protected, MMDataset, "
    "NumberRows, MaxRows }";
const char kPreferencesPattern[] =
    "tslPreferences[LaunchOnInstall_Rule:False,      ShowSplash_Rule:True,      "
    "ShowStatusWindow_Rule:False,       ApplyFormatToType_Rule:{},      MMDataset_Rule:True,       "
    "NumberRows_Rule:True,       MaxRows_Rule:0,      SASResults_Rule:{}]";

TEST(KernelReader, RoundTripsThroughInputForm) {
  struct Case {
    const char *input;
    const char *printed;
  } cases[] = {
      {"{a,b}", "{a, b}"},
      {"{}", "{}"},
      {"f[x,y]", "f[x, y]"},
      {"f[]", "f[]"},
      {"f[x][y]", "f[x][y]"},
      {"a->b", "a -> b"},
      {"a:>b", "a :> b"},
      {"a -> b -> c", "a -> b -> c"},
      {"(a -> b) -> c", "(a -> b) -> c"},
      {"f::usage", "f::usage"},
      {"MessageName[f, \"usage\"]", "f::usage"},
      {"\"a\\\"b\\\\c\\nd\\te\"", "\"a\\\"b\\\\c\\nd\\te\""},
      {"1.5", "1.5"},
      {"2.*^10", "2.*^10"},
      {"1893369600.", "1893369600."},
      {"100.", "100."},
      {"0.001", "0.001"},
      {"1.5*^-7", "1.5*^-7"},
      {"3*^2", "300"},
      {"-1", "-1"},
      {"-2.5", "-2.5"},
      {"a -> -1", "a -> -1"},
      {"-x", "-x"},
      {"9223372036854775807", "9223372036854775807"},
      {"<|a -> 1, \"b\" -> {}|>", "<|a -> 1, \"b\" -> {}|>"},
      {"Association[Rule[a, 1]]", "<|a -> 1|>"},
      {"KernelTest`WaitForExit[link]", "KernelTest`WaitForExit[link]"},
      {"$Failed", "$Failed"},
      {"x = 5", "x = 5"},
      {"a = b = c", "a = b = c"},
      {"a; b", "a; b"},
      {"a;", "a; "},
      {"(a; b) -> c", "(a; b) -> c"},
      {"f[(* one (* nested *) *) x]", "f[x]"},
      {"ShowFullReport -> True|False", "ShowFullReport -> True | False"},
      {"\"a\"<>b<>\"c\"", "\"a\" <> b <> \"c\""},
      {"StringJoin[a]", "StringJoin[a]"},
      {"x -> a <> b", "x -> a <> b"},
      {"(a <> b) <> c", "(a <> b) <> c"},
      {"f[a] <> -1", "f[a] <> (-1)"},
      {"x_Rule:\"\"", "x_Rule:\"\""},
      {"xds_List", "xds_List"},
      {"x_", "x_"},
      {"_Integer", "_Integer"},
      {"x_Rule:{} -> y", "x_Rule:{} -> y"},
      {"DateObject[{2024, 1, 31}, \"Day\"]", "DateObject[{2024, 1, 31}, \"Day\"]"},
      {"CompoundExpression[Message[MessageName[Tessel, \"x\"], \"a\", 2], $Failed]",
       "Message[Tessel::x, \"a\", 2]; $Failed"},
      {kImportPattern,
       "tslImport[Libname_Rule:\"\", LibDotMember_Rule:\"\", Path_Rule:\"\", "
       "ApplyFormatToType_Rule:{}, FormatLibs_Rule:{}, Protected_Rule:False, MMDataset_Rule:True, "
       "NumberRows_Rule:True, MaxRows_Rule:0]"},
      {"Options[tslImport]={Libname->\"\", LibDotMember->\"\", Path->\"\", "
       "ApplyFormatToType->{\"All\"},   FormatLibs->{}, Protected->False, MMDataset->True, "
       "NumberRows->True, MaxRows->0}",
       "Options[tslImport] = {Libname -> \"\", LibDotMember -> \"\", Path -> \"\", "
       "ApplyFormatToType -> {\"All\"}, FormatLibs -> {}, Protected -> False, MMDataset -> True, "
       "NumberRows -> True, MaxRows -> 0}"},
      {"LibDotMember::usage =   \"ldm is of the form \\\"lib.mem\\\".  \\nSecond line.\"",
       "LibDotMember::usage = \"ldm is of the form \\\"lib.mem\\\".  \\nSecond line.\""},
      {"tslExport::usage =   \"rc = tslExport[{m,ds}] exports.\";",
       "tslExport::usage = \"rc = tslExport[{m,ds}] exports.\"; "},
  };
  for (const Case &c : cases) EXPECT_EQ(inputForm(parsed(c.input)), c.printed) << c.input;
}

TEST(KernelReader, TellsIncompleteFromWrongInput) {
  struct Case {
    const char *input;
    ParseResult::Status status;
  } cases[] = {
      {"f[", ParseResult::Incomplete},      {"{1,", ParseResult::Incomplete},
      {"a ->", ParseResult::Incomplete},    {"x =", ParseResult::Incomplete},
      {"\"open", ParseResult::Incomplete},  {"(* open", ParseResult::Incomplete},
      {"<|a -> 1", ParseResult::Incomplete}, {"a <>", ParseResult::Incomplete},
      {"a < b", ParseResult::Error},        {"f]", ParseResult::Error},
      {"a b", ParseResult::Error},          {"1 + 2", ParseResult::Error},
      {"a == b", ParseResult::Error},       {"f[a}", ParseResult::Error},
      {"99999999999999999999", ParseResult::Error}, {"x__", ParseResult::Error},
      {"   ", ParseResult::Empty},          {"(* only a comment *)", ParseResult::Empty},
      {"f[x]", ParseResult::Ok},
  };
  for (const Case &c : cases) EXPECT_EQ(parseInput(c.input).status, c.status) << c.input;
}

// The package language's operators, as the parser builds them.
TEST(KernelReader, ReadsDefinitionsAndPureFunctions) {
  struct Case {
    const char *input;
    const char *full;  // FullForm
  } cases[] = {
      {"f[x_List] := g[x]", "SetDelayed[f[Pattern[x, Blank[List]]], g[x]]"},
      {"f[x_] := a; b", "CompoundExpression[SetDelayed[f[Pattern[x, Blank[]]], a], b]"},
      {"f[k_ -> _] := k", "SetDelayed[f[Rule[Pattern[k, Blank[]], Blank[]]], k]"},
      {"g[#, #2] &", "Function[g[Slot[1], Slot[2]]]"},
      {"# -> 1 &", "Function[Rule[Slot[1], 1]]"},
      {"f /@ g /@ l", "Map[f, Map[g, l]]"},
      {"h[#] & /@ l", "Map[Function[h[Slot[1]]], l]"},
      {"Select[l, p[#] &]", "Select[l, Function[p[Slot[1]]]]"},
      {"a === b === c", "SameQ[a, b, c]"},
      {"x = f[a] === \"s\"", "Set[x, SameQ[f[a], \"s\"]]"},
  };
  for (const Case &c : cases) EXPECT_EQ(fullForm(parsed(c.input)), c.full) << c.input;
  struct Bad {
    const char *input;
    ParseResult::Status status;
  } bad[] = {{"f[x_] :=", ParseResult::Incomplete}, {"a && b", ParseResult::Error},
             {"a =!= b", ParseResult::Error},      {"a /@", ParseResult::Incomplete}};
  for (const Bad &b : bad) EXPECT_EQ(parseInput(b.input).status, b.status) << b.input;
}

TEST(KernelReader, ReadsStringEscapesAndStructure) {
  Expr usage = parsed("f::usage = \"a\\nb \\\"q\\\" \\\\ end\"");
  ASSERT_TRUE(isCall(usage, "Set", 2));
  ASSERT_TRUE(isCall(usage->args[0], "MessageName", 2));
  EXPECT_EQ(usage->args[0]->args[1]->text, "usage");
  EXPECT_EQ(usage->args[1]->text, "a\nb \"q\" \\ end");

  Expr opt = parsed("x_Rule:\"\"");
  ASSERT_TRUE(isCall(opt, "Optional", 2));
  EXPECT_TRUE(isCall(opt->args[0], "Pattern", 2));
  EXPECT_TRUE(isCall(opt->args[0]->args[1], "Blank", 1));
  EXPECT_EQ(opt->args[1]->text, "");

  EXPECT_EQ(parsed("2.*^10")->kind, Kind::Real);
  EXPECT_EQ(parsed("2.*^10")->real, 2e10);
  EXPECT_EQ(parsed("-7")->integer, -7);
}

TEST(KernelPrinter, FormatsRealsWithShortestDigits) {
  struct Case {
    double v;
    const char *text;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"}, {1e10, "1.*^10"},    {9999999999.0, "9999999999."},
      {1e-5, "0.00001"},                  {1e-6, "1.*^-6"},    {0.0, "0."},
      {-1893369600.0, "-1893369600."},    {123.456, "123.456"}, {1.0 / 3, "0.3333333333333333"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(formatReal(c.v), c.text);
    Expr back = parsed(c.text);
    EXPECT_EQ(back->kind == Kind::Real ? back->real : -12345.0, c.v) << c.text;
  }
}

TEST(KernelMessages, FillsSlotsAndReportsMissingTexts) {
  const std::string slots = "Unable to create `1` process. GetLastError=`2`.";
  const std::string multi = "`1`\n`2`\n`3`";
  const std::string quoted = "The name \"`1`\" is invalid; `3` stays.";
  struct Case {
    const std::string *text;
    std::vector<Expr> args;
    const char *line;
  } cases[] = {
      {&slots, {mkString("SAS"), mkInteger(5)},
       "Tessel::m: Unable to create SAS process. GetLastError=5."},
      {&multi, {mkString("a"), mkInteger(-2), mkCall("List", {mkString("x"), mkReal(1.5)})},
       "Tessel::m: a\n-2\n{\"x\", 1.5}"},
      {&quoted, {mkString("toolongname")}, "Tessel::m: The name \"toolongname\" is invalid; `3` stays."},
      {nullptr, {}, "Tessel::m: -- Message text not found --"},
      {nullptr, {mkString("a b"), mkInteger(3), mkSymbol("x")},
       "Tessel::m: -- Message text not found -- (a b) (3) (x)"},
  };
  for (const Case &c : cases) EXPECT_EQ(formatMessage("Tessel", "m", c.text, c.args), c.line);
}

TEST(KernelExternals, BuildsArgumentListsFromInstalledPatterns) {
  struct Case {
    const char *pattern;
    const char *argList;
    const char *call;   // the call's arguments, as a list
    const char *sent;   // the argument list sent, or "" when the call does not fit
  } cases[] = {
      {kImportPattern, kImportArgs, "{Path -> \"x\"}",
       "{Path -> \"x\", \"\", \"\", {}, {}, False, True, True, 0}"},
      {kImportPattern, kImportArgs, "{}", "{\"\", \"\", \"\", {}, {}, False, True, True, 0}"},
      {kImportPattern, kImportArgs, "{MaxRows -> 5, Libname -> \"L\"}",
       "{MaxRows -> 5, Libname -> \"L\", \"\", {}, {}, False, True, True, 0}"},
      {kImportPattern, kImportArgs, "{\"x\"}", ""},
      {kImportPattern, kImportArgs, "{Path :> \"x\"}", ""},
      {kImportPattern, kImportArgs, "{a -> 1, a -> 2, a -> 3, a -> 4, a -> 5, a -> 6, a -> 7, a -> 8, a -> 9, a -> 10}", ""},
      {"tslExport[xds_List]", "{ xds }", "{{{m}, {1, 2}}}", "{{{m}, {1, 2}}}"},
      {"tslExport[xds_List]", "{ xds }", "{}", ""},
      {"tslExport[xds_List]", "{ xds }", "{x -> 1}", ""},
      {"tslReportLastRun[]", "{ }", "{}", "{}"},
      {"tslReportLastRun[]", "{ }", "{a -> 1}", ""},
      {kPreferencesPattern,
       "{ LaunchOnInstall,       ShowSplash,      ShowStatusWindow,       ApplyFormatToType,      "
       "MMDataset,       NumberRows,       MaxRows,      SASResults }",
       "{ShowSplash -> False}", "{ShowSplash -> False, True, False, {}, True, True, 0, {}}"},
      {"g[x_, y_Integer:7]", "{ y, x }", "{\"s\"}", "{7, \"s\"}"},
      {"g[x_Integer:1, y_String]", "{ x, y }", "{\"s\"}", "{1, \"s\"}"},
  };
  for (const Case &c : cases) {
    ExternalDef def;
    std::string why;
    ASSERT_TRUE(parseExternal(c.pattern, c.argList, 3, def, &why)) << c.pattern << ": " << why;
    Expr call = parsed(c.call);
    Expr sent;
    int matched = matchExternal(def, call->args, &sent);
    EXPECT_EQ(matched, *c.sent ? 1 : 0) << c.pattern << " with " << c.call;
    if (matched && *c.sent) {
      EXPECT_EQ(inputForm(sent), c.sent) << c.call;
    }
  }
}

TEST(KernelExternals, RefusesPatternsItCannotUse) {
  const char *bad[][2] = {
      {"notACall", "{ }"},
      {"f[1]", "{ }"},
      {"f[x_Rule:\"\"", "{ x }"},
      {"f[x_]", "{ x"},
  };
  for (auto &b : bad) {
    ExternalDef def;
    std::string why;
    EXPECT_EQ(parseExternal(b[0], b[1], 0, def, &why), 0) << b[0];
    EXPECT_FALSE(why.empty()) << b[0];
  }
}

TEST(KernelEvaluator, PrintsInputsResultsAndMessages) {
  struct Case {
    const char *inputs;
    const char *transcript;
  } cases[] = {
      {"x = 5\nx\ny;\ng[x, \"s\"]\n",
       "In[1]:= x = 5\nOut[1]= 5\nIn[2]:= x\nOut[2]= 5\nIn[3]:= y;\nIn[4]:= g[x, \"s\"]\n"
       "Out[4]= g[5, \"s\"]\n"},
      // Texts with escapes resolved when Set; usage read back; a message over two lines.
      {"f::usage =   \"one\\ntwo \\\"q\\\"\";\nf::usage\nf::two = \"a `1`\\nb `2`\";\n"
       "Message[f::two, \"x\", 3]\nMessage[MessageName[f, \"none\"], \"x\", {1}]\nf::nothing\n",
       "In[1]:= f::usage =   \"one\\ntwo \\\"q\\\"\";\nIn[2]:= f::usage\n"
       "Out[2]= \"one\\ntwo \\\"q\\\"\"\nIn[3]:= f::two = \"a `1`\\nb `2`\";\n"
       "In[4]:= Message[f::two, \"x\", 3]\nf::two: a x\nb 3\n"
       "In[5]:= Message[MessageName[f, \"none\"], \"x\", {1}]\n"
       "f::none: -- Message text not found -- (x) ({1})\nIn[6]:= f::nothing\nOut[6]= f::nothing\n"},
      // No fallback to another symbol's text.
      {"General::t = \"general\";\nMessage[f::t]\n",
       "In[1]:= General::t = \"general\";\nIn[2]:= Message[f::t]\nf::t: -- Message text not found --\n"},
      {"Options[h] = {A -> 1, B -> {}};\nOptions[h]\nOptions[k]\n",
       "In[1]:= Options[h] = {A -> 1, B -> {}};\nIn[2]:= Options[h]\nOut[2]= {A -> 1, B -> {}}\n"
       "In[3]:= Options[k]\nOut[3]= {}\n"},
      // An input over several lines, a comment line, a syntax error, a CompoundExpression answer.
      {"(* narration *)\nf[a,\n   b] \nPrint[\"value: \", 1.5]\nf]\n"
       "CompoundExpression[Message[MessageName[Tessel, \"x\"], \"a\", 2], $Failed]\n",
       "In[1]:= f[a, b]\nOut[1]= f[a, b]\nIn[2]:= Print[\"value: \", 1.5]\nvalue: 1.5\n"
       "In[3]:= f]\nSyntax::sntx: Invalid syntax in or before \"]\".\n"
       "In[4]:= CompoundExpression[Message[MessageName[Tessel, \"x\"], \"a\", 2], $Failed]\n"
       "Tessel::x: -- Message text not found -- (a) (2)\nOut[4]= $Failed\n"},
      // Scan applies its function to each element in order, evaluated (Print prints each
      // element as Print would: a string bare, anything else in InputForm), and gives Null; an
      // atom has no elements; an Association's elements are its rules.
      {"Scan[Print, {\"a b \", x -> \"y\", {1.5}}]\nScan[Print, 7]\nScan[Print, <|1 -> a|>]\n"
       "Scan[Length, {{1, 2}}]\n",
       "In[1]:= Scan[Print, {\"a b \", x -> \"y\", {1.5}}]\na b \nx -> \"y\"\n{1.5}\n"
       "In[2]:= Scan[Print, 7]\nIn[3]:= Scan[Print, <|1 -> a|>]\n1 -> a\n"
       "In[4]:= Scan[Length, {{1, 2}}]\n"},
      {"Length[{a, {b, c}}]\nLength[f[]]\nLength[\"abc\"]\n",
       "In[1]:= Length[{a, {b, c}}]\nOut[1]= 2\nIn[2]:= Length[f[]]\nOut[2]= 0\n"
       "In[3]:= Length[\"abc\"]\nOut[3]= 0\n"},
      {"Dataset[<|a -> Missing[\"NotAvailable\"]|>]\nInterpretation[1, x]\n",
       "In[1]:= Dataset[<|a -> Missing[\"NotAvailable\"]|>]\n"
       "Out[1]= Dataset[<|a -> Missing[\"NotAvailable\"]|>]\n"
       "In[2]:= Interpretation[1, x]\nOut[2]= Interpretation[1, x]\n"},
      {"True = 1\nf[x]\nf[\n", "In[1]:= True = 1\nSet::wrsym: Symbol True is Protected.\nOut[1]= 1\n"
                                 "In[2]:= f[x]\nOut[2]= f[x]\nIn[3]:= f[\n"
                                 "Syntax::sntxi: Incomplete expression; more input is needed.\n"},
      // Link functions refuse what is not one of this kernel's links.
      {"Uninstall[LinkObject[\"x\", 1, 1]]\nKernelTest`WaitForExit[7]\n",
       "In[1]:= Uninstall[LinkObject[\"x\", 1, 1]]\n"
       "LinkObject::linkv: LinkObject[\"x\", 1, 1] is not a link of this kernel.\nOut[1]= $Failed\n"
       "In[2]:= KernelTest`WaitForExit[7]\nLinkObject::linkv: 7 is not a link of this kernel.\n"
       "Out[2]= $Failed\n"},
      {"Install[\"no_such_program\"]\n",
       "In[1]:= Install[\"no_such_program\"]\nInstall::fail: Installing no_such_program failed: "
       "the program could not be started (error 2).\nOut[1]= $Failed\n"},
      {"Install[\"x\", Bogus -> 1]\n",
       "In[1]:= Install[\"x\", Bogus -> 1]\nInstall::optx: Unknown option Bogus -> 1 in Install.\n"
       "Out[1]= $Failed\n"},
      // A link name suffix must not smuggle extra arguments onto the program's command line.
      {"Install[\"x\", KernelTest`LinkNameSuffix -> \",a -linkmode listen\"]\n",
       "In[1]:= Install[\"x\", KernelTest`LinkNameSuffix -> \",a -linkmode listen\"]\n"
       "Install::optx: Unknown option KernelTest`LinkNameSuffix -> \",a -linkmode listen\" in "
       "Install.\nOut[1]= $Failed\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(transcriptOf(c.inputs), c.transcript) << c.inputs;
}

// Definitions, pure functions and the list functions of the package language: each input's
// result in InputForm.
TEST(KernelEvaluator, AppliesDefinitionsInOrder) {
  struct Case {
    const char *inputs;  // definitions; the last line is the one whose result is checked
    const char *out;
  } cases[] = {
      // The first definition that matches wins; heads of atoms; a literal argument.
      {"f[x_List] := {\"list\", x}\nf[x_String] := {\"string\", x}\nf[_] := \"other\"\n"
       "{f[{1}], f[\"a\"], f[2.5], f[<|a -> 1|>], f[]}",
       "{{\"list\", {1}}, {\"string\", \"a\"}, \"other\", \"other\", f[]}"},
      {"g[{}] := \"empty\"\ng[{x_, y_}] := {y, x}\ng[k_ -> v_] := v\n{g[{}], g[{1, 2}], g[{1}], g[a -> b]}",
       "{\"empty\", {2, 1}, g[{1}], b}"},
      // A variable used twice must match the same expression both times.
      {"same[x_, x_] := True\nsame[_, _] := False\n{same[1, 1], same[1, 2]}", "{True, False}"},
      // A later definition with the same left side replaces the earlier one.
      {"h[x_] := 1\nh[x_] := 2\nh[0]", "2"},
      {"Map[{#, #} &, {1, 2}]", "{{1, 1}, {2, 2}}"},
      {"f[#1, #2] &[a, b]", "f[a, b]"},
      {"Function[{x, y}, {y, x}][1, 2]", "{2, 1}"},
      // The inner function keeps its own #.
      {"Map[(# -> Map[{#, #} &, {1}]) &, {a}]", "{a -> {{1, 1}}}"},
      {"Map[f, <|a -> 1, b -> 2|>]", "<|a -> f[1], b -> f[2]|>"},
      {"Select[{1, \"a\", 2.5, x}, NumberQ[#] &]", "{1, 2.5}"},
      {"{If[True, a, b], If[False, a, b], If[False, a], If[c, a, b]}", "{a, b, Null, If[c, a, b]}"},
      {"{MemberQ[{1, \"A\"}, \"A\"], MemberQ[{1}, 2], MatchQ[{1}, _List], MatchQ[1, _String]}",
       "{True, False, True, False}"},
      {"{Normal[Dataset[{1}, MaxItems -> 1]], Normal[<|a -> 1|>], Normal[{2}]}", "{{1}, {a -> 1}, {2}}"},
      {"{Lookup[<|a -> 1|>, a], Lookup[{a -> 1}, b, 0], Lookup[<|a -> 1|>, b]}",
       "{1, 0, Missing[\"KeyAbsent\", b]}"},
      {"{SymbolName[KernelTest`Clock], SymbolName[x], ToUpperCase[\"aBc1\"], First[{3, 4}], \"a\" === \"a\"}",
       "{\"Clock\", \"x\", \"ABC1\", 3, True}"},
  };
  for (const Case &c : cases) {
    std::string t = transcriptOf(std::string(c.inputs) + "\n");
    size_t last = t.rfind("Out[");
    ASSERT_NE(last, std::string::npos) << t;
    std::string got = t.substr(t.find("= ", last) + 2);
    EXPECT_EQ(got, std::string(c.out) + "\n") << c.inputs;
  }
}

// A package's symbols live in its context: its public names are found from Global` once it has
// ended, its private ones only by their full names; a second package's private x is another x.
TEST(KernelEvaluator, ReadsPackagesIntoTheirContexts) {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  std::string path = std::string(dir) + "kernel_unit_pkg.wl";
  for (char &c : path)
    if (c == '\\') c = '/';  // a string of the input without escapes
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("(* a package *)\nBeginPackage[\"P`\"]\npub::usage = \"pub[x] gives x twice.\"\n"
        "Begin[\"`Private`\"]\nx = 7\npub[y_] :=\n  {y, y, x}\nEnd[]\nEndPackage[]\n", f);
  fclose(f);
  std::string t = transcriptOf("Get[\"" + path + "\"]\npub[1]\nP`pub[2]\nx\nP`Private`x\n"
                               "pub::usage\nGet[\"" + path + "_missing\"]\n");
  DeleteFileA(path.c_str());
  EXPECT_NE(t.find("Out[2]= {1, 1, 7}\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Out[3]= {2, 2, 7}\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Out[4]= x\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Out[5]= 7\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Out[6]= \"pub[x] gives x twice.\"\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Get::noopen"), std::string::npos) << t;
}

TEST(KernelEvaluator, TakesJoinsAndRepeatsStrings) {
  struct Case {
    const char *input;
    const char *out;      // the result in InputForm
    const char *message;  // a message line the input must print, or ""
  } cases[] = {
      {"StringTake[\"abcdef\", 6]", "\"abcdef\"", ""},
      {"StringTake[\"abcdef\", 7]", "StringTake[\"abcdef\", 7]",
       "StringTake::take: Cannot take positions 1 through 7 in abcdef."},
      {"StringTake[\"abcdef\", -6]", "\"abcdef\"", ""},
      {"StringTake[\"abcdef\", -7]", "StringTake[\"abcdef\", -7]", "StringTake::take"},
      {"StringTake[\"abcdef\", {-3, -2}]", "\"de\"", ""},
      {"StringTake[\"abcdef\", {4, 3}]", "\"\"", ""},
      {"StringTake[\"abcdef\", {4, 2}]", "StringTake[\"abcdef\", {4, 2}]", "StringTake::take"},
      {"StringTake[\"abcdef\", {6, 7}]", "StringTake[\"abcdef\", {6, 7}]", "StringTake::take"},
      {"StringTake[\"\", 0]", "\"\"", ""},
      {"StringTake[\"abc\", x]", "StringTake[\"abc\", x]", ""},
      {"StringTake[x, 1]", "StringTake[x, 1]", ""},
      {"StringLength[\"a\\nb\"]", "3", ""},
      {"StringLength[x]", "StringLength[x]", ""},
      {"\"a\" <> {\"b\", \"c\"} <> \"\"", "\"abc\"", ""},
      {"StringJoin[\"a\", {\"b\", x}]", "\"a\" <> {\"b\", x}",
       "StringJoin::string: String expected at position 3 in \"a\" <> {\"b\", x}."},
      {"StringRepeat[\"ab\", 3]", "\"ababab\"", ""},
      {"StringRepeat[\"\", 100000000000]", "\"\"", ""},
      {"StringRepeat[\"ab\", -1]", "StringRepeat[\"ab\", -1]", ""},
      {"StringRepeat[\"ab\", 100000000000]", "StringRepeat[\"ab\", 100000000000]",
       "StringRepeat::size"},
      {"SameQ[{1, \"a\"}, {1, \"a\"}]", "True", ""},
      {"SameQ[1, 1.]", "False", ""},
  };
  for (const Case &c : cases) {
    std::string t = transcriptOf(std::string(c.input) + "\n");
    EXPECT_EQ(lastOut(t), c.out) << c.input;
    if (*c.message) {
      EXPECT_NE(t.find(std::string("\n") + c.message), std::string::npos) << t;
    } else {
      EXPECT_EQ(t.find("::"), std::string::npos) << t;
    }
  }
}

TEST(KernelEvaluator, TakesPartsAndCountsInStrings) {
  struct Case {
    const char *input;
    const char *out;      // the result in InputForm
    const char *message;  // a message line the input must print, or ""
  } cases[] = {
      {"Part[f[a, g[b, c]], 2, 1]", "b", ""},
      {"Part[f[a, g[b, c]], -1, -1]", "c", ""},
      {"Part[f[a, b], 0]", "f", ""},
      {"Part[{1, 2}, 3]", "Part[{1, 2}, 3]", "Part::partw: Part 3 of {1, 2} does not exist."},
      {"Part[{1, 2}, -3]", "Part[{1, 2}, -3]", "Part::partw"},
      {"Part[x, 1]", "Part[x, 1]", "Part::partw: Part 1 of x does not exist."},
      {"Part[{1}, x]", "Part[{1}, x]", "Part::partw"},
      {"Head[f[x]]", "f", ""},
      {"Head[{1}]", "List", ""},
      {"Head[\"s\"]", "String", ""},
      {"Head[7]", "Integer", ""},
      {"Head[1.5]", "Real", ""},
      {"Head[x]", "Symbol", ""},
      // Keys and Values of an Association or a list of rules, threaded over lists.
      {"Keys[<|a -> 1, \"b\" :> 2|>]", "{a, \"b\"}", ""},
      {"Values[<|a -> 1, b -> {2}|>]", "{1, {2}}", ""},
      {"Keys[{x -> 1, y -> 2}]", "{x, y}", ""},
      {"Values[{<|a -> 1|>, <|a -> 2, b -> 3|>}]", "{{1}, {2, 3}}", ""},
      {"Values[Values[<|1 -> <|a -> x|>, 2 -> <|a -> y|>|>]]", "{{x}, {y}}", ""},
      {"Keys[{}]", "{}", ""},
      {"Keys[{1}]", "Keys[{1}]", ""},
      {"Values[<|a -> 1, b|>]", "Values[<|a -> 1, b|>]", ""},
      {"Values[x]", "Values[x]", ""},
      {"Range[3]", "{1, 2, 3}", ""},
      {"Range[-1, 1]", "{-1, 0, 1}", ""},
      {"Range[2, 1]", "{}", ""},
      {"Range[1, 100000000000]", "Range[1, 100000000000]", "Range::size"},
      {"StringCount[\"aaaa\", \"aa\"]", "2", ""},
      {"StringCount[\"abc\", \"x\"]", "0", ""},
      {"StringCount[\"abc\", \"\"]", "StringCount[\"abc\", \"\"]", ""},
      {"StringContainsQ[\"ERRORS\", \"ERROR\"]", "True", ""},
      // Split at every separator; only an empty piece at the very start or end is dropped.
      {"StringSplit[\"a\\r\\nb \\r\\n\\r\\nc\", \"\\r\\n\"]", "{\"a\", \"b \", \"\", \"c\"}", ""},
      {"StringSplit[\"\\r\\na\\r\\n\\r\\n\", \"\\r\\n\"]", "{\"a\", \"\"}", ""},
      {"StringSplit[\"x--y\", \"--\"]", "{\"x\", \"y\"}", ""},
      {"StringSplit[\"abc\", \"x\"]", "{\"abc\"}", ""},
      {"StringSplit[\"\", \",\"]", "{}", ""},
      {"StringSplit[\",\", \",\"]", "{}", ""},
      {"StringSplit[\"abc\", \"\"]", "StringSplit[\"abc\", \"\"]", ""},
      {"StringContainsQ[\"error\", \"ERROR\"]", "False", ""},
      {"FromCharacterCode[{72, 105}]", "\"Hi\"", ""},
      {"StringLength[FromCharacterCode[Range[1, 255]]]", "255", ""},
      {"FromCharacterCode[{256}]", "FromCharacterCode[{256}]", ""},
  };
  for (const Case &c : cases) {
    std::string t = transcriptOf(std::string(c.input) + "\n");
    EXPECT_EQ(lastOut(t), c.out) << c.input;
    if (*c.message) {
      EXPECT_NE(t.find(std::string("\n") + c.message), std::string::npos) << t;
    } else {
      EXPECT_EQ(t.find("::"), std::string::npos) << t;
    }
  }
}

TEST(KernelSystem, JoinsFileNames) {
  struct Case {
    std::vector<std::string> parts;
    const char *joined;
  } cases[] = {
      {{"C:\\a", "b", "c.txt"}, "C:\\a\\b\\c.txt"},
      {{"C:\\a\\", "\\b"}, "C:\\a\\b"},
      {{"C:\\a/", "b"}, "C:\\a/b"},
      {{"", "a", "", "b"}, "a\\b"},
      {{"a"}, "a"},
      {{}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(fileNameJoin(c.parts), c.joined);
}

TEST(KernelSystem, ListsNamesSortedAndDeletes) {
  ScratchFolder dir;
  dir.file("b.txt");
  dir.file("B2.dat");
  dir.file("a b & c.txt");
  dir.folder("sub");
  dir.file("sub\\inner.txt");
  struct Case {
    const char *pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*", {"B2.dat", "a b & c.txt", "b.txt", "sub"}},
      {"*.txt", {"a b & c.txt", "b.txt"}},
      {"?.txt", {"b.txt"}},
      {"none*", {}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> names;
    std::string why;
    ASSERT_TRUE(listNames(dir.path, c.pattern, &names, &why)) << why;
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  std::vector<std::string> names{"stale"};
  std::string why;
  EXPECT_TRUE(listNames(dir.path + "\\missing", "*", &names, &why));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(listNames(dir.path, "sub\\*", &names, &why));

  bool notFound = false;
  EXPECT_TRUE(deleteOneFile(dir.path + "\\b.txt", &notFound, &why));
  EXPECT_FALSE(deleteOneFile(dir.path + "\\b.txt", &notFound, &why));
  EXPECT_TRUE(notFound);
  EXPECT_FALSE(fileExistsQ(dir.path + "\\b.txt"));
  EXPECT_TRUE(directoryQ(dir.path + "\\sub"));
  EXPECT_FALSE(directoryQ(dir.path + "\\B2.dat"));
}

TEST(KernelSystem, CopiesTheInstallationWithOmissionsAndRenames) {
  ScratchFolder from;
  from.file("tessel.exe", "program");
  from.file("Tessel.wl", "package");
  from.folder("res");
  from.file("res\\a.txt", "a");
  from.file("res\\b.txt", "b");
  struct Case {
    std::vector<std::string> omit;
    std::vector<std::pair<std::string, std::string>> rename;
    std::vector<std::string> top, res;  // the names in the copy; empty top: the copy must fail
    const char *why;                    // part of the reason of a failure
  } cases[] = {
      {{}, {}, {"Tessel.wl", "res", "tessel.exe"}, {"a.txt", "b.txt"}, ""},
      {{"TESSEL.WL", "res/a.txt"}, {{"tessel.exe", "tessel2.exe"}},
       {"res", "tessel2.exe"}, {"b.txt"}, ""},
      {{"res"}, {}, {"Tessel.wl", "tessel.exe"}, {}, ""},
      {{}, {{"res\\b.txt", "c.txt"}}, {"Tessel.wl", "res", "tessel.exe"}, {"a.txt", "c.txt"}, ""},
      {{"nothere.dll"}, {}, {}, {}, "nothere.dll is not in the installation folder"},
      {{}, {{"nothere.exe", "x.exe"}}, {}, {}, "nothere.exe is not in the installation folder"},
      {{}, {{"tessel.exe", "..\\tessel.exe"}}, {}, {}, "not a plain file name"},
      {{}, {{"tessel.exe", "C:x.exe"}}, {}, {}, "not a plain file name"},
      {{}, {{"tessel.exe", ".."}}, {}, {}, "not a plain file name"},
  };
  for (const Case &c : cases) {
    ScratchFolder to;
    std::string why;
    int ok = copyInstallation(from.path, to.path, c.omit, c.rename, &why);
    ASSERT_EQ(ok, c.top.empty() ? 0 : 1) << why;
    if (!ok) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      continue;
    }
    std::vector<std::string> top, res;
    listNames(to.path, "*", &top, &why);
    listNames(to.path + "\\res", "*", &res, &why);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(res, c.res);
  }
  ScratchFolder to;
  std::string why;
  ASSERT_TRUE(copyInstallation(from.path, to.path, {}, {{"tessel.exe", "t.exe"}}, &why)) << why;
  EXPECT_EQ(contentOf(to.path + "\\t.exe"), "program");
  EXPECT_EQ(contentOf(to.path + "\\res\\b.txt"), "b");
  EXPECT_FALSE(copyInstallation(from.path + "\\missing", to.path, {}, {}, &why));
}

// The copies and the kernel's other files live in its temp folder, which goes at the end of the
// run; an exported text is the string's bytes, any other expression its InputForm.
TEST(KernelSystem, RemovesItsTempFolderAndExportsText) {
  ScratchFolder inst;
  inst.file("tessel.exe", "program");
  ScratchFolder out;
  const std::string textFile = out.path + "\\t.txt", exprFile = out.path + "\\e.txt";
  std::string t = transcriptIn(inst.path, "Export[" + quoteString(textFile) + ", \"a\\nb \\\"q\\\"\", \"Text\"];\n" +
                                              "Export[" + quoteString(exprFile) + ", {1, \"x\"}, \"Text\"];\n" +
                                              "KernelTest`DialogAnswers[{\"109 result=1\"}];\n" +
                                              "KernelTest`MakeInstallation[\"Rename\" -> {\"tessel.exe\" -> \"t2.exe\"}]\n");
  std::string copy = parsed(lastOut(t))->text;
  ASSERT_FALSE(copy.empty()) << t;
  EXPECT_EQ(contentOf(textFile), "a\nb \"q\"");
  EXPECT_EQ(contentOf(exprFile), "{1, \"x\"}");
  std::string tempFolder = copy.substr(0, copy.find_last_of('\\'));
  EXPECT_FALSE(directoryQ(copy)) << copy;
  EXPECT_FALSE(directoryQ(tempFolder)) << tempFolder;
  // Scripted mode ends with the kernel: the variables are gone from the environment.
  EXPECT_EQ(GetEnvironmentVariableA("TESSEL_GUI_ANSWERS", nullptr, 0), 0u);
}

TEST(KernelSystem, StoresRegistryValuesWithAndWithoutTerminator) {
  const std::string key = "HKCU\\Software\\TesselKernelUnitTest" + std::to_string(GetCurrentProcessId());
  struct Case {
    const char *name;
    bool isString;
    const char *text;
    DWORD number;
    bool terminator;
    DWORD type, size;  // as stored: the size in bytes that the wide API reports (UTF-16 text)
  } cases[] = {
      {"s", true, "abc", 0, true, REG_SZ, 8},
      {"bare", true, "abc", 0, false, REG_SZ, 6},
      {"empty", true, "", 0, true, REG_SZ, 2},
      {"emptybare", true, "", 0, false, REG_SZ, 0},
      {"d", false, "", 4294967295u, true, REG_DWORD, 4},
  };
  HKEY root;
  std::string sub;
  ASSERT_TRUE(parseRegistryKey(key, &root, &sub));
  for (const Case &c : cases) {
    std::string why;
    ASSERT_TRUE(c.isString ? setRegistryString(key, c.name, c.text, c.terminator, &why)
                           : setRegistryDword(key, c.name, c.number, &why))
        << why;
    RegistryValue v;
    ASSERT_TRUE(readRegistryValue(key, c.name, &v, &why)) << why;
    EXPECT_EQ(v.type, c.type) << c.name;
    HKEY h;
    ASSERT_EQ(RegOpenKeyExA(root, sub.c_str(), 0, KEY_QUERY_VALUE, &h), ERROR_SUCCESS);
    std::wstring wide(c.name, c.name + std::strlen(c.name));
    DWORD type = 0, size = 12345;
    EXPECT_EQ(RegQueryValueExW(h, wide.c_str(), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(size, c.size) << c.name;
    EXPECT_EQ(v.kind, c.isString ? RegistryValue::String : RegistryValue::Integer) << c.name;
    if (c.isString) {
      EXPECT_EQ(v.text, c.text);
    } else {
      EXPECT_EQ(v.integer, c.number);
    }
    EXPECT_EQ(deleteRegistryValue(key, c.name, &why), 1);
    EXPECT_EQ(deleteRegistryValue(key, c.name, &why), 0);
    ASSERT_TRUE(readRegistryValue(key, c.name, &v, &why));
    EXPECT_EQ(v.kind, RegistryValue::Missing);
  }
  RegDeleteKeyA(root, sub.c_str());
  struct KeyCase {
    const char *key;
    bool ok;
  } keys[] = {{"HKCU\\Software", true}, {"hkey_local_machine\\Software", true},
              {"HKCU", false},             {"HKCU\\", false},
              {"Software\\x", false},     {"", false}};
  for (const KeyCase &k : keys) EXPECT_EQ(parseRegistryKey(k.key, &root, &sub), k.ok ? 1 : 0) << k.key;
}

// The dialog program's side of scripted mode, played by hand: it consumes answers (the count in
// "<answers>.pos") and appends whole lines to the log, possibly the last one half written.
TEST(KernelDialogScript, WritesAnswersAndReadsWholeLogLines) {
  ScratchFolder dir;
  DialogScript script(dir.path);
  std::string why;
  ASSERT_TRUE(script.setAnswers({"109 result=1", "118"}, &why)) << why;
  EXPECT_EQ(contentOf(script.answersPath()), "109 result=1\n118\n");
  char value[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableA("TESSEL_GUI_ANSWERS", value, sizeof value), 0u);
  EXPECT_EQ(std::string(value), script.answersPath());
  ASSERT_GT(GetEnvironmentVariableA("TESSEL_GUI_LOG", value, sizeof value), 0u);
  EXPECT_EQ(std::string(value), script.logPath());

  EXPECT_TRUE(script.newLogLines().empty());  // no log yet
  struct Step {
    const char *appended;
    std::vector<std::string> lines;
  } steps[] = {
      {"109 title=\"Q\" => yes\n118 type=1 text=\"a\" => ok\n",
       {"109 title=\"Q\" => yes", "118 type=1 text=\"a\" => ok"}},
      {"", {}},
      {"104 => can", {}},
      {"cel\r\n", {"104 => cancel"}},
  };
  for (const Step &s : steps) {
    std::ofstream(script.logPath(), std::ios::binary | std::ios::app) << s.appended;
    EXPECT_EQ(script.newLogLines(), s.lines) << s.appended;
  }
  // A new set of answers starts from the first again.
  std::ofstream(script.answersPath() + ".pos", std::ios::binary) << "2\n";
  ASSERT_TRUE(script.setAnswers({"cancel"}, &why)) << why;
  EXPECT_FALSE(fileExistsQ(script.answersPath() + ".pos"));
  EXPECT_EQ(contentOf(script.answersPath()), "cancel\n");
  EXPECT_FALSE(script.setAnswers({"two\nlines"}, &why));
  EXPECT_EQ(contentOf(script.answersPath()), "cancel\n");

  script.turnOff();
  EXPECT_FALSE(script.active());
  EXPECT_EQ(GetEnvironmentVariableA("TESSEL_GUI_ANSWERS", nullptr, 0), 0u);
  EXPECT_EQ(GetEnvironmentVariableA("TESSEL_GUI_LOG", nullptr, 0), 0u);
}

// Turning scripted mode off also drops answers the kernel inherited from its own environment.
TEST(KernelDialogScript, TurnsInheritedScriptedModeOff) {
  for (const char *off : {"None", "{}"}) {
    SetEnvironmentVariableA("TESSEL_GUI_ANSWERS", "inherited.txt");
    SetEnvironmentVariableA("TESSEL_GUI_LOG", "inherited.log");
    std::string t = transcriptOf(std::string("KernelTest`DialogAnswers[") + off + "]\n");
    EXPECT_EQ(t, std::string("In[1]:= KernelTest`DialogAnswers[") + off + "]\n");
    EXPECT_EQ(GetEnvironmentVariableA("TESSEL_GUI_ANSWERS", nullptr, 0), 0u) << off;
    EXPECT_EQ(GetEnvironmentVariableA("TESSEL_GUI_LOG", nullptr, 0), 0u) << off;
  }
}

// Record lines as transcripts show them: each folder in either case and either separator, with or
// without a trailing separator, only where a name does not go on; the clock-made parts of
// generated names.
TEST(KernelSasRecord, NormalisesFoldersAndGeneratedNames) {
  const std::vector<RecordFolder> folders = {
      {"Z:\\proj\\build\\install\\", "<installdir>"},
      {"C:\\users\\me\\Documents", "<documents>"},
      {"Z:\\proj\\build\\sas", "<sasdir>"},
      {"Z:\\proj\\build\\install\\sub", "<sub>"},  // longer, inside the installation folder
      {"C:\\", "<root>"},                          // a bare root is never replaced
      {"", "<empty>"},
  };
  const struct {
    const char *line, *want;
  } cases[] = {
      {"cmdline \"Z:\\proj\\build\\sas\\sas.exe\" -sysin x",
       "cmdline \"<sasdir>\\sas.exe\" -sysin x"},
      {"cmdline z:\\PROJ\\Build\\Install\\tessel.exe", "cmdline <installdir>\\tessel.exe"},
      {"path Z:/proj/build/install/x", "path <installdir>/x"},
      {"path Z:\\\\proj\\\\build\\\\install", "path <installdir>"},
      {"path Z:\\proj\\build\\install\\", "path <installdir>\\"},
      {"path \"Z:\\proj\\build\\install\"", "path \"<installdir>\""},
      {"next Z:\\proj\\build\\install2\\a Z:\\proj\\build\\install.old",
       "next Z:\\proj\\build\\install2\\a Z:\\proj\\build\\install.old"},
      {"sub Z:\\proj\\build\\install\\sub\\b Z:\\proj\\build\\install\\subway",
       "sub <sub>\\b <installdir>\\subway"},
      {"sysin libname x 'C:\\users\\me\\Documents\\tslspg2026121820471_1234.sas';\\r\\n",
       "sysin libname x '<documents>\\tslspg#.sas';\\r\\n"},
      {"TSLUPG_9.log tslspg1 tslspg_ xtslspg1 tslspg tslspgA tslupg12a", "TSLUPG#.log tslspg# tslspg# xtslspg1 tslspg tslspgA tslupg#a"},
      {"task 3", "task 3"},
      {"", ""},
      {"C:\\other", "C:\\other"},
  };
  for (const auto &c : cases) EXPECT_EQ(normaliseRecordLine(c.line, folders), c.want) << c.line;
}

// The kernel names its record file in its own environment; SASRecord gives the whole lines added
// since the last call, normalised with the kernel's own folders.
TEST(KernelSasRecord, GivesNewWholeLinesNormalised) {
  Transcript out(nullptr, true);
  {
    Kernel k(out, KernelOptions{"C:\\Tessel\\Install\\", 5, "c:\\sas dir\\sas.exe", ""});
    char path[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA("TESSEL_SAS_RECORD", path, sizeof path);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof path);
    std::string record = path;
    EXPECT_EQ(record.substr(record.size() - 15), "\\sas-record.txt");
    k.runText("KernelTest`SASRecord[]\n");
    std::string why;
    ASSERT_TRUE(writeFileBytes(record,
                               "cmdline \"C:\\SAS DIR\\sas.exe\" -path C:\\tessel\\install\n"
                               "task 12\r\nexit ", &why)) << why;
    k.runText("KernelTest`SASRecord[]\n");
    ASSERT_TRUE(writeFileBytes(record,
                               "cmdline \"C:\\SAS DIR\\sas.exe\" -path C:\\tessel\\install\n"
                               "task 12\r\nexit 0\n", &why)) << why;
    k.runText("KernelTest`SASRecord[]\nKernelTest`SASRecord[]\n");
  }
  EXPECT_EQ(out.captured(),
            "In[1]:= KernelTest`SASRecord[]\nOut[1]= {}\n"
            "In[2]:= KernelTest`SASRecord[]\n"
            "Out[2]= {\"cmdline \\\"<sasdir>\\\\sas.exe\\\" -path <installdir>\", \"task 12\"}\n"
            "In[3]:= KernelTest`SASRecord[]\nOut[3]= {\"exit 0\"}\n"
            "In[4]:= KernelTest`SASRecord[]\nOut[4]= {}\n");
  EXPECT_EQ(GetEnvironmentVariableA("TESSEL_SAS_RECORD", nullptr, 0), 0u);
}

std::string nested(const std::string &open, int depth, const std::string &inner,
                   const std::string &close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Nesting up to the limit is read, evaluated and printed; deeper input is refused with a message
// (also far deeper, without running out of stack or memory) and the kernel goes on.
TEST(KernelDepth, ReadsUpToTheLimitAndRefusesDeeper) {
  const std::string deepMessage =
      "Syntax::deep: The input is nested more than 1024 levels deep, deeper than this kernel "
      "reads, at \"";
  const struct {
    std::string input;
    bool refused;
  } cases[] = {
      {"Length[" + nested("{", kMaxDepth - 1, "", "}") + "]", false},  // exactly kMaxDepth
      {"Length[" + nested("{", kMaxDepth, "", "}") + "]", true},
      {nested("{", 10000, "", "}"), true},
      {nested("{", 1000000, "", "}"), true},
      {nested("f[", 1025, "x", "]"), true},
      {nested("(", 1100, "1", ")"), true},
      {nested("a -> ", 1100, "b", ""), true},
      {nested("{", 5000, "", ""), true},  // refused before the input is complete
  };
  for (const auto &c : cases) {
    std::string t = transcriptOf(c.input + "\nok = 1\n");
    bool refused = t.find(deepMessage) != std::string::npos;
    EXPECT_EQ(refused, c.refused) << c.input.substr(0, 40) << "...: " << t.substr(0, 300);
    EXPECT_NE(t.find("Out[2]= 1\n"), std::string::npos) << t.substr(t.size() > 300 ? t.size() - 300 : 0);
    if (!c.refused) {
      EXPECT_NE(t.find("Out[1]= 1\n"), std::string::npos);
    }
  }
  // The deepest result that may be kept prints and reads back.
  std::string deepest = nested("{", kMaxDepth, "", "}");
  EXPECT_EQ(transcriptOf(deepest + "\n"), "In[1]:= " + deepest + "\nOut[1]= " + deepest + "\n");
  EXPECT_EQ(parsed(deepest)->depth, kMaxDepth);
}

// A result that would grow beyond the limit is dropped with a message.
TEST(KernelDepth, DropsResultsDeeperThanTheLimit) {
  std::string inputs = "x = 0;\n";
  for (int i = 0; i < kMaxDepth + 1; ++i) inputs += "x = {x};\n";
  inputs += "x\n";
  std::string t = transcriptOf(inputs);
  EXPECT_NE(t.find("Evaluate::deep: The result would be nested more than 1024 levels deep; it "
                   "was dropped.\n"),
            std::string::npos);
  const std::string last = "In[1027]:= x\nOut[1027]= $Failed\n";
  ASSERT_GT(t.size(), last.size());
  EXPECT_EQ(t.substr(t.size() - last.size()), last);
}

// A program's expression deeper than the limit is read whole and dropped, leaving the link at the
// next expression; up to the limit it is kept, and very deep ones need no machine stack.
TEST(KernelDepth, LinkReaderDropsTooDeepExpressions) {
  WSENV env = WSInitialize(nullptr);
  ASSERT_TRUE(env);
  int err = 0;
  WSLINK link = WSLoopbackOpen(env, &err);
  ASSERT_TRUE(link);
  const struct {
    int depth;
    int want;
  } cases[] = {{kMaxDepth, 1}, {kMaxDepth + 1, 2}, {200000, 2}, {0, 1}};
  for (const auto &c : cases) {
    // f[g[...[7, "s"]...], 1] at the given depth, the first argument nesting; then a marker.
    bool put = true;
    for (int i = 0; i < c.depth; ++i)
      put = put && WSPutFunction(link, i % 2 ? "g" : "f", 2);
    put = put && WSPutInteger(link, 7);
    for (int i = 0; i < c.depth; ++i) put = put && WSPutString(link, "s");
    put = put && WSPutSymbol(link, "marker") && WSEndPacket(link);
    ASSERT_TRUE(put) << c.depth;
    Expr e;
    EXPECT_EQ(getExpr(link, &e), c.want) << c.depth;
    if (c.want == 1) {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->depth, c.depth);
    }
    Expr next;
    ASSERT_EQ(getExpr(link, &next), 1) << c.depth;
    EXPECT_TRUE(isSymbol(next, "marker")) << c.depth;
    WSNewPacket(link);
  }
  WSClose(link);
  WSDeinitialize(env);
}

// A program's string: the link's escape for a character becomes that character's byte in the
// ANSI code page (WINDOWS-1252 on this machine); nothing else of the string changes.
TEST(KernelLinkReader, ResolvesCharacterEscapesOnly) {
  WSENV env = WSInitialize(nullptr);
  ASSERT_TRUE(env);
  int err = 0;
  WSLINK link = WSLoopbackOpen(env, &err);
  ASSERT_TRUE(link);
  const struct {
    const char *name, *put, *read;
  } cases[] = {
      {"accented letters", "s = '\\:00c4\\:00d6\\:00dc caf\\:00e9'", "s = '\xc4\xd6\xdc caf\xe9'"},
      {"beyond Latin-1, upper-case hex", "\\:20AC \\:0160\\:2122", "\x80 \x8a\x99"},
      {"a path keeps its backslashes", "C:\\temp\\x.sas", "C:\\temp\\x.sas"},
      {"a doubled backslash stays doubled", "\\\\server\\share", "\\\\server\\share"},
      {"a character the code page lacks stays escaped", "a\\:03b1b", "a\\:03b1b"},
      {"too few hex digits", "x\\:00e", "x\\:00e"},
      {"not hex", "\\:00g9 \\:", "\\:00g9 \\:"},
      {"a lone surrogate", "\\:d800", "\\:d800"},
      {"an escape right after a backslash", "\\\\:00e9", "\\\xe9"},
      {"ASCII as it is", "plain text: 1 + 1", "plain text: 1 + 1"},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(WSPutString(link, c.put) && WSEndPacket(link)) << c.name;
    Expr e;
    ASSERT_EQ(getExpr(link, &e), 1) << c.name;
    ASSERT_TRUE(isString(e)) << c.name;
    EXPECT_EQ(e->text, c.read) << c.name;
    WSNewPacket(link);
  }
  WSClose(link);
  WSDeinitialize(env);
}

// Expressions onto a loopback link and back through the kernel's reader.
class KernelLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = WSInitialize(nullptr);
    int err = 0;
    link_ = env_ ? WSLoopbackOpen(env_, &err) : nullptr;
    ASSERT_TRUE(link_);
  }
  void TearDown() override {
    if (link_) WSClose(link_);
    if (env_) WSDeinitialize(env_);
  }
  Expr roundTrip(const Expr &e) {
    Expr back;
    EXPECT_TRUE(putExpr(link_, e) && WSEndPacket(link_));
    EXPECT_EQ(getExpr(link_, &back), 1);
    WSNewPacket(link_);
    return back;
  }
  WSENV env_ = nullptr;
  WSLINK link_ = nullptr;
};

uint64_t bitsOf(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

double fromBits(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

// An expression is one word; integers on both sides of the 48 bits a word holds, and reals of
// every class (the negative quiet NaNs among them, which are kept apart from the word's other
// uses), keep their exact values, in copies and over the link.
TEST_F(KernelLoopback, AtomsKeepTheirValuesAtEveryWidth) {
  EXPECT_EQ(sizeof(Expr), 8u);
  const long long w = 1LL << 47;
  const long long integers[] = {0, 1, -1, w - 1, -w, w, -w - 1, LLONG_MAX, LLONG_MIN};
  for (long long v : integers) {
    Expr e = mkInteger(v);
    Expr copy = e;
    e = nullptr;
    Expr back = roundTrip(copy);
    EXPECT_EQ(copy->kind, Kind::Integer) << v;
    EXPECT_EQ(copy->integer, v);
    EXPECT_EQ(back->kind, Kind::Integer) << v;
    EXPECT_EQ(back->integer, v);
    EXPECT_TRUE(sameQ(copy, back)) << v;
    EXPECT_EQ(inputForm(back), std::to_string(v));
  }
  const uint64_t reals[] = {bitsOf(0.0), bitsOf(-0.0), bitsOf(1.5), bitsOf(-2.5e300), bitsOf(5e-324),
                            bitsOf(HUGE_VAL), bitsOf(-HUGE_VAL), 0x7FF8000000000000ull,
                            0xFFF8000000000000ull /* the processor's NaN */, 0xFFFC000000000001ull,
                            0xFFF7FFFFFFFFFFFFull /* a signalling NaN just below */};
  for (uint64_t b : reals) {
    Expr e = mkReal(fromBits(b));
    Expr back = roundTrip(e);
    EXPECT_EQ(e->kind, Kind::Real) << std::hex << b;
    EXPECT_EQ(bitsOf(e->real), b) << std::hex << b;
    EXPECT_EQ(back->kind, Kind::Real) << std::hex << b;
    EXPECT_EQ(bitsOf(back->real), b) << std::hex << b;
  }
  EXPECT_TRUE(sameQ(mkReal(0.0), mkReal(-0.0)));  // equal as values
  EXPECT_FALSE(sameQ(mkInteger(1), mkReal(1.0)));
  EXPECT_EQ(inputForm(mkReal(fromBits(0xFFF8000000000000ull))), "Indeterminate");
  Expr text = roundTrip(mkString(std::string("a\0b", 3)));
  EXPECT_EQ(text->text, std::string("a\0b", 3));
  EXPECT_TRUE(isSymbol(roundTrip(mkSymbol("KernelTest`x")), "KernelTest`x"));
}

// The reader guesses that a function has the head its level had last time; every kind of miss
// (another symbol, no arguments, a head after a deeper level) reads the expression as it was put.
TEST_F(KernelLoopback, ReaderBuildsWhatWasPut) {
  const char *const cases[] = {
      "{a[1], b[2], a[3], a[], b[], a[b[a[]]], b[a[b[]]]}",
      "{f[x, 1, \"a\"], g[f[]], f[x], h[f[2]], <|\"k\" -> 1.5, \"k\" -> \"v\"|>, g[], -3, Missing[]}",
      "{{1, 2.5, \"s\"}, {}, {{}}, {{{x}}, y}, {1, {2, {3, {4}}}}, {1 -> 2, 3 -> 4}}",
      "Dataset[{<|\"n\" -> 1, \"t\" -> \"x\"|>, <|\"n\" -> 2, \"t\" -> \"y\"|>, <|\"n\" -> Missing[], \"t\" -> \"x\"|>}]",
      // Pairs after their level's head was seen: of plain atoms of every kind, and the misses (a
      // symbol or a function inside, another head, another count).
      "{1 -> 2, 1 -> 300, 2 -> 70000, 3 -> 5000000000, 4 -> -1.5, \"k\" -> \"\", x -> 1, 1 -> x, "
      "1 -> {2}, f[1, 2], f[\"a\", 2.5], f[1, 2, 3], f[1], g[1, 2], 1 -> 2}",
      // Runs of reals that end the row, stop before a string, a function or the row's end.
      "{{1.5, 2.5, 3.5}, {1.5, 2.5, \"s\", 4.5}, {1.5, {2.5, 3.5}, 4.5}, {0.5}, {1.5, 2.5 -> 3.5, 4.5}, {}}",
  };
  for (const char *text : cases) {
    Expr e = parsed(text);
    Expr back = roundTrip(e);
    EXPECT_EQ(inputForm(back), text);
    EXPECT_TRUE(sameQ(back, e)) << text;
    EXPECT_EQ(back->depth, e->depth) << text;
  }
}

// An answer of several MiB, whose rows cross the pieces the link reads it in: every row of each
// shape (a run of reals, reals and a string, Rule pairs of plain atoms and not) comes back as put.
TEST_F(KernelLoopback, ReaderReadsLargeAnswersAcrossPieces) {
  const size_t rows = 60000;
  std::vector<Expr> list;
  for (size_t i = 0; i < rows; ++i) {
    double v = (double)i * 0.25;
    switch (i % 4) {
      case 0: list.push_back(mkCall("List", {mkReal(v), mkReal(v + 1), mkReal(v + 2), mkReal(v + 3)})); break;
      case 1: list.push_back(mkCall("List", {mkReal(v), mkString("t" + std::to_string(i % 9)), mkInteger((long long)i)})); break;
      case 2:
        list.push_back(mkCall("Association", {mkCall("Rule", {mkString("n"), mkReal(v)}),
                                              mkCall("Rule", {mkString("m"), mkCall("Missing", {})}),
                                              mkCall("Rule", {mkString("k"), mkInteger((long long)i * 1000)})}));
        break;
      default: list.push_back(mkCall("Rule", {mkString("r"), mkCall("List", {mkReal(v), mkReal(-v)})})); break;
    }
  }
  Expr e = mkCall("List", list);
  Expr back = roundTrip(e);
  ASSERT_TRUE(back.isNormal());
  ASSERT_EQ(back.args().size(), rows);
  for (size_t i = 0; i < rows; ++i) ASSERT_TRUE(sameQ(back.args()[i], e.args()[i])) << i << ": " << inputForm(back.args()[i]);
  EXPECT_EQ(back->depth, e->depth);
  EXPECT_EQ(back.inert(), e.inert());
}

// An answer's repeated strings are one object (a Dataset's keys, a column's few values); long
// strings are each their own, and every one keeps its bytes.
TEST_F(KernelLoopback, ReaderSharesRepeatedStrings) {
  const std::string longText(100, 'z');
  Expr back = roundTrip(mkCall("List", {mkString("k"), mkString("k"), mkString("j"), mkString(longText),
                                        mkString(longText), mkString("")}));
  const ExprArgs &a = back.args();
  ASSERT_EQ(a.size(), 6u);
  EXPECT_TRUE(a[0].identical(a[1]));
  EXPECT_FALSE(a[0].identical(a[2]));
  EXPECT_EQ(a[2]->text, "j");
  EXPECT_FALSE(a[3].identical(a[4]));
  EXPECT_EQ(a[4]->text, longText);
  EXPECT_EQ(a[5]->text, "");
}

// Data evaluates to itself, as the same object; a symbol anywhere inside (which may have a
// value) makes its levels evaluate as usual.
TEST(KernelEvaluate, DataIsKeptAsItIs) {
  Transcript out(nullptr, true);
  Kernel k(out, KernelOptions{".", 5, "", ""});
  Expr data = parsed("{1, {\"a\", 2.5}, <|\"k\" -> {Missing[], DateObject[1.]}|>}");
  EXPECT_TRUE(k.evaluate(data).identical(data));
  k.runText("x = 5;\n{1, {\"a\", x}, <|k -> {x}|>, {{2}}}\n");
  EXPECT_NE(out.captured().find("Out[2]= {1, {\"a\", 5}, <|k -> {5}|>, {{2}}}\n"), std::string::npos)
      << out.captured();
}

// The transcript is UTF-8: a string's bytes of the ANSI code page show as their characters.
TEST(KernelTranscript, WritesCharactersInUtf8) {
  EXPECT_EQ(transcriptOf("Print[FromCharacterCode[{196, 233, 128}]]\n\"a\"\n"),
            "In[1]:= Print[FromCharacterCode[{196, 233, 128}]]\n\xc3\x84\xc3\xa9\xe2\x82\xac\n"
            "In[2]:= \"a\"\nOut[2]= \"a\"\n");
  EXPECT_EQ(transcriptText("ascii only"), "ascii only");
}

TEST(KernelTranscript, FoldsSourceLinesInBeforeEachLine) {
  Transcript out(nullptr, true);
  std::vector<std::vector<std::string>> arrivals = {{}, {"one", "two"}, {"three"}, {}};
  size_t next = 0;
  out.setFoldedSource([&] { return next < arrivals.size() ? arrivals[next++] : std::vector<std::string>(); },
                      "[dialog] ");
  out.line("first");   // nothing has arrived
  out.line("second");  // one, two arrive before it
  out.sync();          // three
  out.line("third");
  EXPECT_EQ(out.captured(), "first\n[dialog] one\n[dialog] two\nsecond\n[dialog] three\nthird\n");
}

// Lines typed at the input checked against the dialog that waits: what each mode takes, what it
// needs, and how the transcript shows an accepted line. A refusal never repeats a value of the
// line, and an accepted one shows a password only by its length.
TEST(KernelTypedAnswer, ChecksLinesAgainstTheDialogThatWaits) {
  struct Case {
    int mode;
    std::string line;
    int button;          // 0: refused
    const char *shown;   // accepted: the transcript's form; refused: a part of the reason
  } cases[] = {
      {111, "111 read=Sesame42", IDOK, "111 read.len=8"},
      {111, "  111   read=\"two words\"  ", IDOK, "111 read.len=9"},
      {111, "cancel", IDCANCEL, "cancel"},
      {111, "111", IDOK, "111"},
      {111, "112 read=Sesame42", 0, "it is for dialog 112, and this one is 111"},
      {111, "111 write=Sesame42", 0, "takes no write=; it takes read="},
      {111, "111 read", 0, "read needs a value"},
      {111, "read=Sesame42", 0, "starts with the dialog's number, 111"},
      {111, "cancel now", 0, "cancel takes nothing after it"},
      {111, "", 0, "empty"},
      {111, "111 len.read=99", 0, "takes no len.read="},
      {111, "111 delay=1", 0, "takes no delay="},
      {111, "exit", 0, "starts with the dialog's number"},
      {111, "111 read=" + std::string(64, 'p'), IDOK, "111 read.len=64"},
      {111, "111 read=" + std::string(65, 'p'), 0, "read= holds at most 64 characters"},
      {109, "109", IDYES, "109"},
      {109, "109 result=1", IDYES, "109 result=1"},
      {109, "109 result=2", IDNO, "109 result=2"},
      {109, "109 result=0", IDCANCEL, "109 result=0"},
      {109, "109 answer=no", IDNO, "109 answer=no"},
      {109, "109 result=4", 0, "result= takes 1 (Yes), 2 (No) or 0 (cancel)"},
      {109, "109 answer=maybe", 0, "answer= takes yes or no"},
      {104, "104 path=C:\\data\\class.sas7bdat read=pw", IDOK, "104 path=\"C:\\\\data\\\\class.sas7bdat\" read.len=2"},
      {104, "104 read=pw", 0, "dialog 104 needs path="},
      {105, "105 path=C:\\SAS\\sas.exe", IDOK, "105 path=\"C:\\\\SAS\\\\sas.exe\""},
      {105, "105 path=C:\\SAS\\sas.exe read=pw", 0, "dialog 105 takes no read=; it takes path="},
      {106, "106 pick=2 read=pw", IDOK, "106 pick=2 read.len=2"},
      {106, "106 member=class", IDOK, "106 member=\"class\""},
      {106, "106 read=pw", 0, "dialog 106 needs member= or pick="},
      {106, "106 pick=0", 0, "pick= takes a position from 1"},
      {108, "108 path=C:\\o\\a.sas7bdat label=\"A b\" write=w alter=al encrypted=1 jmp=0", IDOK,
       "108 path=\"C:\\\\o\\\\a.sas7bdat\" label=\"A b\" write.len=1 alter.len=2 encrypted=1 jmp=0"},
      {108, "108 path=x encrypted=2", 0, "encrypted= takes 0 or 1"},
      {112, "112 read=r write=w alter=a", IDOK, "112 read.len=1 write.len=1 alter.len=1"},
      {113, "113 encrypted=0", IDOK, "113 encrypted=0"},
      {113, "113 write=w", 0, "dialog 113 takes no write=; it takes read= and encrypted="},
      {119, "119 libref=mylib path=C:\\libs", IDOK, "119 libref=\"mylib\" path=\"C:\\\\libs\""},
      {119, "119 libref=mylib folder=C:\\libs", IDOK, "119 libref=\"mylib\" folder=\"C:\\\\libs\""},
      {119, "119 libref=mylib", 0, "dialog 119 needs path="},
      {0, "104 path=x", 0, "it is for dialog 104, and this one is 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    TypedAnswer a;
    std::string why;
    int ok = parseTypedAnswer(c.mode, c.line, &a, &why);
    EXPECT_EQ(ok, c.button != 0);
    if (ok) {
      EXPECT_EQ(a.button, c.button);
      EXPECT_EQ(a.shown, c.shown);
    } else {
      EXPECT_NE(why.find(c.shown), std::string::npos) << why;
      EXPECT_TRUE(a.texts.empty());
    }
    for (const std::string &secret : {std::string("Sesame42"), std::string("two words"), std::string(64, 'p')}) {
      EXPECT_EQ(why.find(secret), std::string::npos) << why;
      EXPECT_EQ(a.shown.find(secret), std::string::npos) << a.shown;
    }
  }
}

// What an accepted line puts into the window: each text into its control, marked secret for the
// passwords, and wipe() leaves none of them behind.
TEST(KernelTypedAnswer, FillsTheControlsAndWipesThePasswords) {
  TypedAnswer a;
  std::string why;
  ASSERT_TRUE(parseTypedAnswer(108, "108 path=C:\\o\\a label=L read=r1 write=w22 alter=a333 jmp=1", &a, &why)) << why;
  struct Want {
    int control;
    const char *value;
    bool secret;
  } want[] = {{1002, "C:\\o\\a", false}, {1005, "L", false}, {1101, "r1", true}, {1102, "w22", true}, {1103, "a333", true}};
  ASSERT_EQ(a.texts.size(), sizeof want / sizeof want[0]);
  for (size_t i = 0; i < a.texts.size(); ++i) {
    EXPECT_EQ(a.texts[i].control, want[i].control) << i;
    EXPECT_EQ(a.texts[i].value, want[i].value) << i;
    EXPECT_EQ(a.texts[i].secret, want[i].secret) << i;
  }
  EXPECT_EQ(a.jmp, 1);
  a.wipe();
  EXPECT_TRUE(a.texts.empty());
  std::string pw = "Sesame42";
  wipeString(pw);
  EXPECT_TRUE(pw.empty());
}

// The dialogs by caption, the yes/no question by its Yes button whatever its title.
TEST(KernelTypedAnswer, TellsTheDialogByCaption) {
  struct Case {
    const char *caption;
    bool yes;
    int mode;
  } cases[] = {
      {"Tessel: Read Password", false, 111}, {"Tessel: Where Is SAS?", false, 105},
      {"Tessel: Choose a Data Set", false, 106}, {"Tessel: Define a SAS Library", false, 119},
      {"Overwrite File?", true, 109}, {"Tessel", true, 109}, {"Tessel", false, 0}, {"Notepad", false, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(dialogModeOf(c.caption, c.yes), c.mode) << c.caption;
    int mode = 0;
    std::string why;
    TypedAnswer a;
    // Every mode's example is itself a line that answers its dialog.
    if (c.mode) {
      EXPECT_EQ(std::sscanf(exampleAnswer(c.mode).c_str(), "%d", &mode), 1);
      EXPECT_EQ(mode, c.mode);
      EXPECT_TRUE(parseTypedAnswer(c.mode, exampleAnswer(c.mode), &a, &why)) << exampleAnswer(c.mode) << ": " << why;
    }
  }
}

// The typed input read from a pipe: LF and CR LF line ends, a last line without one, blank lines
// kept as lines; nothing to take before a line came, and the end once all are taken.
TEST(KernelTypedInput, ReadsLinesFromAPipe) {
  HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  const std::string text = "tslImport[]\r\n111 read=pw\n\nlast";
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(w, text.data(), (DWORD)text.size(), &put, nullptr));
  CloseHandle(w);
  TypedInput input;
  std::string line;
  EXPECT_FALSE(input.tryTake(&line));
  input.readAll(r);
  CloseHandle(r);
  std::vector<std::string> got;
  ASSERT_TRUE(input.tryTake(&line));
  got.push_back(line);
  while (input.nextLine(&line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"tslImport[]", "111 read=pw", "", "last"}));
  EXPECT_FALSE(input.nextLine(&line));
  EXPECT_FALSE(input.tryTake(&line));
}

}  // namespace
