#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and benchmarking Morvane need.
# Idempotent: asks apt only for what is missing, and refreshes the package lists only then.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # the fast linker the build picks when present (lld is the fallback)
  mold lld
  # Qt 5.15 and the libraries linked by our deliverables
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5sql5-sqlite libqt5svg5-dev
  libqt5serialport5-dev qttranslations5-l10n
  libquazip1-qt5-dev zlib1g-dev
  liblua5.1-0-dev liblua5.4-dev lua-cjson lua5.1 lua5.4
  libudev-dev duktape-dev
  # the script editors: QScintilla; node checks JavaScript in the tests
  libqscintilla2-qt5-dev nodejs
  # labelme reads the LabelMe files the training tool writes, in their test
  labelme
  # JSON and XML of the vision parameter kit and the augmentation library
  nlohmann-json3-dev libtinyxml2-dev
  # the image augmentation library: OpenCV (core, imgproc, imgcodecs)
  libopencv-dev
  # the port library's TCP client (Boost.Asio, header-only)
  libboost-dev
  # the port library's discovery module (wxWidgets base: Debian ships it only with the GTK
  # package)
  libwxgtk3.2-dev
  # the port library's Modbus TCP master and bulk USB interfaces
  libmodbus-dev libusb-1.0-0-dev
  # fonts and font tooling for the embedded icon fonts
  fonts-font-awesome fonts-wqy-microhei python3-fontforge
  # test oracles and test infrastructure
  zip unzip python3 python3-xlrd python3-opencv python3-numpy socat sqlite3 iproute2 util-linux procps curl
  # the locale sources from which a test builds a decimal-comma locale of its own
  locales
  # rendered symbols for the picture helpers: zint draws them, zbarimg reads them back
  zint zbar-tools
  # the setting-code symbols (libzint) and the tools that read the sheets back: pdftoppm and
  # pdftotext for the PDF, ZXingReader for Data Matrix, PDF417 and the reader-programming flag
  libzint-dev poppler-utils zxing-cpp-tools
  # the TIFF codec the image savers write with; ImageMagick's identify reads a JPEG's quality
  qt5-image-formats-plugins imagemagick
  libssl-dev openssl lftp python3-pyftpdlib
  xvfb xauth xdotool libx11-dev
  # the system ping behind the address-in-use check of the network settings dialog
  iputils-ping
  # cJSON: the small value getters of the device resource package
  libcjson-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
