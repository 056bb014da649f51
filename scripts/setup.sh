#!/bin/sh
# Installs every Debian package that building, running and testing need.
# Calls no apt command at all when everything is present already.
set -eu

PACKAGES="
g++
clang
libclang-rt-14-dev
lld
cmake
ninja-build
ccache
pkg-config
qtbase5-dev
qtbase5-dev-tools
qtdeclarative5-dev
qtquickcontrols2-5-dev
libqt5svg5-dev
fonts-liberation
qml-module-qtquick2
qml-module-qtquick-controls2
qml-module-qtquick-templates2
qml-module-qtgraphicaleffects
qml-module-qtquick-window2
qml-module-qtquick-layouts
qml-module-qtquick-shapes
qml-module-qttest
qml-module-qtquick-dialogs
qml-module-qtquick-controls
qml-module-qtqml
qml-module-qt-labs-folderlistmodel
qml-module-qt-labs-settings
qml-module-qtquick-privatewidgets
xvfb
xauth
x11-utils
qt5-assistant
libarchive-dev
zlib1g-dev
libssl-dev
libbenchmark-dev
iproute2
util-linux
libxml2-utils
openssl
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
