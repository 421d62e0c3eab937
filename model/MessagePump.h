// The hook through which long computations of the model let their owner handle pending
// events (a window stays responsive, a Stop click is seen). The model calls it once per
// unit while a network is constructed and, with one compute thread (Parallel.h), once at
// the start of every unit response. With more compute threads it is called only on the
// thread that started the computation, at least once per sheet row of its share, during
// settling passes, measurement and construction, never during learning; handlers must
// then leave the network alone until the computation returns.
#pragma once

namespace korvel {

using MessagePumpHook = void (*)();

// Installs `hook` as the pump; nullptr restores the default, which does nothing.
void InstallMessagePump(MessagePumpHook hook);

// The installed hook.
MessagePumpHook InstalledMessagePump();

// Calls the installed hook once.
void PumpMessages();

}  // namespace korvel
