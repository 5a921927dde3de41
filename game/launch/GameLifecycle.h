#pragma once
// The game's one start and stop in a process, for everything that runs it:
// the trihop program (app/Runner), the Java launcher (through it), the phone
// driver (phone/), the benchmarks and the test fixtures. A phone's process
// outlives its activity, so the pair may run any number of times in one
// loaded library; each start plays exactly as the first.
//
//   start():  this thread becomes the game's main thread, the native-callback
//             handlers go into the bridge's table (installNativeHandlers), and
//             the launch runs (GameLaunch::applicationDidFinishLaunching).
//   stop():   the handlers come out of the table first (a host callback from
//             now on is dropped with one log line), the main thread is
//             forgotten, the reset list runs (resetGameState: every game
//             singleton and static back to its state at process start), the
//             promotion downloads are cancelled and their unpacking threads
//             joined, given at most ResourceDownloader::kStopWait in all and
//             left to end on their own after that (the main thread never waits
//             for seconds), and the main-thread tasks the run posted and never
//             ran are dropped.
//
// The engine is started before start() and stopped after stop(). The host's
// backend is the caller's business (host::Bridge::setBackend/reset), and so
// are the trace and the host observers.

class GameLifecycle {
public:
    enum class Launch {
        Now,    // run the launch (programs)
        Later,  // handlers and main thread only: the caller runs the launch or its steps (tests)
    };
    // A start while running stops first. Answers the launch's result (true with Launch::Later).
    static bool start(Launch launch = Launch::Now);
    // Safe when not running, and twice.
    static void stop();
    static bool isRunning();
};
