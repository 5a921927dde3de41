#!/usr/bin/env bash
# tests/layers/refusals.sh SRC_DIR: scripts/check-layers on a small tree of
# its own. The tree as planted passes (the arrows it holds are all allowed:
# the root over every floor, display over render's internals, the scene
# floor's rooms reading each other, tests reading an internal header); then
# each case adds one include back up, or one internal header read from
# outside the engine, and the check must fail naming that file and line.
set -u
src=$(cd "$1" && pwd)
check=$src/scripts/check-layers
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

plant() {  # plant FILE INCLUDE...
    local file=$tmp/$1
    shift
    mkdir -p "$(dirname "$file")"
    local inc
    for inc in "$@"; do echo "#include \"$inc\"" >>"$file"; done
}

plant engine/base/Log.cpp "engine/base/Log.h"
plant engine/platform/internal/LateLibrary.cpp "engine/platform/internal/LateLibrary.h" "engine/base/Log.h"
plant engine/storage/FileUtils.cpp "engine/storage/PropertyList.h" "engine/base/Value.h"
plant engine/network/Downloader.cpp "engine/storage/FileUtils.h" "engine/network/internal/NetWorker.h"
plant engine/audio/LateMixer.cpp "engine/platform/internal/LateLibrary.h"
plant engine/render/Texture.cpp "engine/storage/FileUtils.h" "engine/render/internal/GLContext.h"
plant engine/display/Display.cpp "engine/render/internal/GLRenderer.h" "engine/render/Image.h"
plant engine/core/Node.cpp "engine/action/ActionManager.h" "engine/physics/Physics.h" "engine/render/Renderer.h"
plant engine/action/Actions.cpp "engine/core/Node.h"
plant engine/physics/Physics.cpp "engine/core/Director.h"
plant engine/ui/Label.cpp "engine/core/Node.h" "engine/ui/internal/LabelFonts.h" "engine/storage/FileUtils.h"
plant engine/Engine.cpp "engine/ui/Label.h" "engine/display/Display.h" "engine/core/Director.h"
plant game/shop/StorePanel.cpp "engine/render/GLProgram.h" "engine/ui/Sprite.h"
plant host/jni/JniBackend.cpp "engine/platform/JniHelper.h"
plant app/Runner.cpp "engine/Engine.h" "engine/display/Display.h"
plant tests/platform/test_network.cpp "engine/network/internal/NetWorker.h"
plant stats-server/StatsServer.cpp "stats-server/ReportStore.h"
plant tests/stats-server/test_report_store.cpp "stats-server/ReportStore.h"

fail=0
if ! out=$("$check" "$tmp" 2>&1); then
    echo "FAIL: the planted tree is refused:"
    echo "$out"
    fail=1
fi

# file | include planted in it | what the complaint says
cases=(
    "engine/render/Renderer.cpp|engine/core/Director.h|engine/render is below engine/core"
    "engine/storage/UserDefault.cpp|engine/network/HttpClient.h|engine/storage is below engine/network"
    "engine/network/HttpClient.cpp|engine/audio/Audio.h|engine/network and engine/audio share a floor"
    "engine/base/Math.h|engine/platform/JniHelper.h|engine/base is below engine/platform"
    "engine/render/Renderer.h|engine/display/Display.h|engine/render is below engine/display"
    "engine/core/Scene.cpp|engine/ui/Menu.h|engine/core is below engine/ui"
    "engine/ui/Menu.cpp|engine/Engine.h|engine/ui is below the engine's root"
    "engine/gadgets/Thing.cpp|engine/base/Log.h|engine/gadgets is not a known room"
    "engine/render/Image.cpp|game/shell/Config.h|the engine reads only the engine"
    "game/shell/Paths.cpp|engine/render/internal/GLRenderer.h|an engine-internal header"
    "host/jni/NativeExports.cpp|engine/network/internal/NetWorker.h|an engine-internal header"
    "phone/PhoneDriver.cpp|engine/platform/internal/LateLibrary.h|an engine-internal header"
    "app/Demo.cpp|engine/ui/internal/LabelFonts.h|an engine-internal header"
    "stats-server/HttpServer.cpp|engine/base/Log.h|the statistics server reads only its own folder"
    "host/desktop/DesktopHost.cpp|stats-server/ReportStore.h|only the statistics server reads stats-server"
)
for c in "${cases[@]}"; do
    IFS='|' read -r file inc why <<<"$c"
    had=0
    [ -f "$tmp/$file" ] && had=1 && cp "$tmp/$file" "$tmp/saved"
    plant "$file" "$inc"
    line=$(wc -l <"$tmp/$file")
    want="check-layers: $file:$line: $inc ($why"
    if out=$("$check" "$tmp" 2>&1); then
        echo "FAIL: $file including $inc passes"
        fail=1
    elif ! grep -qF -- "$want" <<<"$out"; then
        echo "FAIL: $file including $inc: no line starting '$want' in:"
        echo "$out"
        fail=1
    fi
    if [ "$had" -eq 1 ]; then mv "$tmp/saved" "$tmp/$file"; else rm "$tmp/$file"; fi
done
[ "$fail" -eq 0 ] && echo "refusals: the planted tree passes and each of ${#cases[@]} includes back up is refused by name"
exit "$fail"
