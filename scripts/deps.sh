# Installs the Debian packages that a command needs, when any is missing. Sourced by the scripts.
tiralo_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

TIRALO_BUILD_PACKAGES=(
    cmake make g++ clang-14 libclang-rt-14-dev libfuzzer-14-dev python3
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5network5 libqt5test5
    qtdeclarative5-dev qtquickcontrols2-5-dev libqt5svg5-dev
    qtbase5-private-dev qtdeclarative5-private-dev
    qttools5-dev qttools5-dev-tools
    libssl-dev libbenchmark-dev libsqlite3-dev zlib1g-dev
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
    qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-templates2
    qml-module-qtquick-dialogs qml-module-qtquick-privatewidgets qml-module-qtgraphicaleffects
    qml-module-qtqml-models2 qml-module-qttest qtdeclarative5-dev-tools libqt5svg5
    xvfb xauth libgl1-mesa-dri fonts-roboto-unhinted fonts-dejavu-core
)
