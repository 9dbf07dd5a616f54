/* tests/wstp/wstp_peer.cpp -- the other process of the link tests: connects with the link options
 * it is given and plays one part, named by its first argument.
 *
 *   echo       sends every expression it reads back unchanged, until the link ends
 *   interrupt  says Ready, blocks in WSGetInteger, then answers
 *              {message, param, 1 if the handler ran on the reading thread, the integer}
 *   die        says Ready, puts half an expression and exits without closing the link
 *   hang       says Ready and sleeps until it is killed
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "wstp.h"

WSLINK stdlink = nullptr;
WSENV stdenv = nullptr;
int WSAbort = 0;
int WSDone = 0;

namespace {

DWORD g_readerThread = 0;
int g_message = 0, g_param = 0, g_sameThread = 0;

void WSAPI recordMessage(WSLINK, int message, int param) {
  g_message = message;
  g_param = param;
  g_sameThread = GetCurrentThreadId() == g_readerThread;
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
    g_readerThread = GetCurrentThreadId();
    WSSetMessageHandler(link, recordMessage);
    int value = 0;
    if (!sayReady(link) || !WSGetInteger(link, &value)) rc = 4;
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
