// link/hooks.cpp -- the start-up and shut-down hooks around the answer loop, and the final release.
//
// The start-up hook runs between installation and the first call packet, the shut-down hook after
// the answer loop; shutdown() releases everything the program holds and runs once more when the
// link context is destroyed at process exit, so every release in it is safe to repeat.
#include "link/LinkContext.h"
#include "link/link.h"

LinkContext tsl;

LinkContext::~LinkContext()
{
    shutdown();
}

void myAfterWSInstallCallback(WSLINK link)
{
}

void myAfterWSMainCallback(WSLINK link)
{
}

void shutdown(void)
{
}
