#pragma once

#include "platform/agent_services.h"
#include "velto/cloud/http_session.h"
#include "velto/config/credentials.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/input_manager.h"
#include "velto/desktop/permissions.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"
#include "velto/keys/hot_keys.h"
#include "velto/polish/velto_cloud_ai.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/work_screen.h"
#include "velto/voice/audio_recorder.h"
#include "velto/voice/eleven_labs_speech.h"
#include "velto/voice/media_ducking.h"

#include <QtGlobal>

namespace velto {

// The services that the agent's shell adds to the agent's services and shares with the controllers it
// creates, built once beside them: the input-source cache, the pasteboard coordination that every writer of
// the pasteboard shares, with the selection reader and the text inserter over it, the overlay look of the
// floating panels and the screen the program's windows open on, the registry of the global hot keys, and the
// program's HTTP session with the user's credentials and the polish back end over them; and what dictation
// records, transcribes and ducks with.
// Main thread only.
struct ShellServices {
    explicit ShellServices(AgentServices& services)
        : agent(services)
        , inputs(*services.platform.inputSources)
        , clipboard(*services.platform.pasteboard, *services.platform.keySynthesizer,
                    *services.platform.focusedApplication, *services.processes, *services.executor)
        , selection(*services.platform.focusedApplication, clipboard, *services.scheduler)
        , inserter(clipboard, *services.platform.keySynthesizer, *services.platform.inputSources,
                   *services.scheduler, *services.platform.accessibilityTrust)
        , workScreen([&windows = *services.platform.windows] { return windows.focusedFrame(); },
                     [&windows = *services.platform.windows] { return windows.screens(); })
        , hotKeys(*services.platform.globalHotKeys, *services.mainQueue)
        , http(*services.scheduler)
        , credentials(Keychain::defaultPath(), *services.platform.systemKeychain)
        , polishService(http, credentials)
        , permissions(*services.platform.microphone, *services.platform.systemSettings)
        , recorder(*services.platform.audioDevices)
        , speech(http, *services.scheduler)
        , ducking({*services.runner, *services.executor, *services.scheduler, qEnvironmentVariable("PATH")}) {
        inputs.followSourceListChanges();
    }
    ShellServices(const ShellServices&) = delete;
    ShellServices& operator=(const ShellServices&) = delete;

    AgentServices& agent;
    InputManager inputs;
    Clipboard clipboard;
    Selection selection;
    TextInserter inserter;
    ThemeManager theme;
    WorkScreen workScreen;
    HotKeys hotKeys;
    HttpSession http;
    Keychain credentials;
    VeltoCloudAI polishService;
    Permissions permissions;
    AudioRecorder recorder;
    ElevenLabsSpeech speech;
    MediaDucking ducking;
};

} // namespace velto
