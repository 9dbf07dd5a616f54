/* tests/wstp/wstp_peer.cpp -- the other process of the link tests: connects with the link options
 * it is given and plays one part, named by its first argument.
 *
 *   echo       sends every expression it reads back unchanged, until the link ends
 *   interrupt  says Ready, blocks in WSGetInteger, then answers
 *              {message, param, 1 if the handler ran on the reading thread, the integer};
 *              with -signal NAME it sets the events NAME.inget when the get first waits for data
 *              (its yield function runs) and NAME.handled when its message handler has run, so
 *              that the test sends each part only once the peer is where it should be
 *   die        says Ready, puts half an expression and exits without closing the link
 *   hang       says Ready and sleeps until it is killed
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "wstp.h"

WSLINK stdlink = nullptr;
WSENV stdenv = nullptr;
int WSAbort = 0;
int WSDone = 0;

namespace {

DWORD g_readerThread = 0;
int g_message = 0, g_param = 0, g_sameThread = 0;

HANDLE g_inGet = nullptr;    /* set when the get waits for data; null without -signal */
HANDLE g_handled = nullptr;  /* set when the message handler has run; null without -signal */

void WSAPI recordMessage(WSLINK, int message, int param) {
  g_message = message;
  g_param = param;
  g_sameThread = GetCurrentThreadId() == g_readerThread;
  if (g_handled) SetEvent(g_handled);
}

/* Called only while a link call waits for data that has not come: inside the get, here. */
int WSAPI signalInGet(WSLINK, WSYieldParameters) {
  if (g_inGet) SetEvent(g_inGet);
  return 0;
}

/* The value after the word `name` in the command line, or null. */
const char *argAfter(int argc, char **argv, const char *name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

HANDLE openEvent(const char *prefix, const char *suffix) {
  std::string name = std::string(prefix) + suffix;
  return OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
}

int sayReady(WSLINK link) { return WSPutSymbol(link, "Ready") && WSEndPacket(link) && WSFlush(link); }

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  stdenv = WSInitialize(nullptr);
  int err = 0;
  WSLINK link = WSOpenArgcArgv(stdenv, argc - 2, argv + 2, &err);
  if (!link || !WSConnect(link)) return 3;
  const char *mode = argv[1];
  int rc = 0;
  if (std::strcmp(mode, "echo") == 0) {
    while (WSTransferExpression(link, link) && WSNewPacket(link) && WSEndPacket(link) && WSFlush(link)) {
    }
  } else if (std::strcmp(mode, "interrupt") == 0) {
    if (const char *prefix = argAfter(argc, argv, "-signal")) {
      g_inGet = openEvent(prefix, ".inget");
      g_handled = openEvent(prefix, ".handled");
      if (!g_inGet || !g_handled) return 6;
    }
    g_readerThread = GetCurrentThreadId();
    WSSetMessageHandler(link, recordMessage);
    int value = 0;
    if (!sayReady(link)) rc = 4;
    /* Only now: the flush of Ready may also yield, and that is not the get. */
    WSSetYieldFunction(link, signalInGet);
    if (rc == 0 && !WSGetInteger(link, &value)) rc = 4;
    WSPutFunction(link, "List", 4);
    WSPutInteger(link, g_message);
    WSPutInteger(link, g_param);
    WSPutInteger(link, g_sameThread);
    WSPutInteger(link, value);
    WSEndPacket(link);
    WSFlush(link);
  } else if (std::strcmp(mode, "die") == 0) {
    sayReady(link);
    WSPutFunction(link, "List", 3);
    WSPutInteger(link, 1);
    WSFlush(link);
    ExitProcess(5); /* no WSClose: the link ends as a crash would end it */
  } else if (std::strcmp(mode, "hang") == 0) {
    sayReady(link);
    Sleep(INFINITE);
  } else {
    rc = 2;
  }
  WSClose(link);
  WSDeinitialize(stdenv);
  return rc;
}
