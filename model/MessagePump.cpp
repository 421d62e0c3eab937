/*
 * Keeps one hook pointer that is never null: nullptr becomes DoNothing when installed and is
 * turned back when asked for.
 */
#include "model/MessagePump.h"

namespace korvel {

namespace {
void DoNothing() {}
MessagePumpHook installedHook = DoNothing;
}  // namespace

void InstallMessagePump(MessagePumpHook hook) { installedHook = hook ? hook : DoNothing; }

MessagePumpHook InstalledMessagePump() { return installedHook == DoNothing ? nullptr : installedHook; }

void PumpMessages() { installedHook(); }

}  // namespace korvel
