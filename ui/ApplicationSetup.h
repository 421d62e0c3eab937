// What the process sets up once its application object exists, before the main window
// is created.
#pragma once

namespace korvel {

// Numbers in files keep a decimal point whatever the user's locale (the toolkit has set
// the C library's locale from the environment); the model's pump handles pending
// window events; the model may use every hardware thread; SIGINT and SIGTERM close the
// main window as its close box does.
void SetUpApplication();

}  // namespace korvel
