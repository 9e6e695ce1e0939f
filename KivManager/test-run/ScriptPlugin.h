#pragma once

// A script plug-in: a Qt plug-in library in the Plugins folder under
// "Duva Reridav", named <name> with the platform's library suffix. Its
// metadata names its class "<name>.plugin" under the key "Class"; its root
// object implements this interface, and scripts call its other members
// (Q_INVOKABLE methods and properties) by name once TM.LoadPlugin has added
// it to the running script under <name>.

#include <QObject>
#include <QtPlugin>

class ScriptPlugin {
public:
    virtual ~ScriptPlugin() = default;
    // Called once when a script loads the plug-in, with the script's TM
    // (which the plug-in may keep and call while the script runs); false
    // refuses the load.
    virtual bool init(QObject* tm) = 0;
};

#define ScriptPlugin_iid "KivManager.ScriptPlugin/1.0"
Q_DECLARE_INTERFACE(ScriptPlugin, ScriptPlugin_iid)
