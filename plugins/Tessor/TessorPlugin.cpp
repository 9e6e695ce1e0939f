// The Tessor waveform plug-in: its files through the shared preview.
#include "WavePluginObject.h"

namespace Tessor {

class plugin : public WavePluginObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WaveformPlugin_iid)
    Q_INTERFACES(WaveformPlugin)
public:
    plugin() : WavePluginObject(PluginFormats::Format::Tessor) {}
};

} // namespace Tessor

#include "TessorPlugin.moc"
