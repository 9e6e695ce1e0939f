#pragma once

#include <QString>
#include <memory>

class SimStore;

// The demo controllers the program ships ("KIV-7", "KIV-74"), built from the
// same text the program embeds, for tests that run the simulator on them.
namespace DemoControllers {

// The demo's text source.
QString source(const QString& model);
// A simulator store held in memory, built from a demo text (for example a
// source() with some lines changed).
std::unique_ptr<SimStore> storeFromText(const QString& text);
std::unique_ptr<SimStore> store(const QString& model);
// A simulation file built from a demo text at `path` (replaced).
QString fileFromText(const QString& text, const QString& path);
// The demo's simulation file, built afresh in a new test folder:
// <folder>/<model>.mdb.
QString file(const QString& model);

} // namespace DemoControllers
