// The hook through which long computations of the model let their owner handle pending
// events (a window stays responsive, a Stop click is seen). The model calls it once per
// unit while a network is constructed and once at the start of every unit response.
#pragma once

using MessagePumpHook = void (*)();

// Installs `hook` as the pump; nullptr restores the default, which does nothing.
void InstallMessagePump(MessagePumpHook hook);

// The installed hook.
MessagePumpHook InstalledMessagePump();

// Calls the installed hook once.
void PumpMessages();
