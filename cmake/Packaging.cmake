# The Debian package (`./zc package`, or cpack -G DEB in a build folder): what the install
# rules put under /usr, with the runtime dependencies computed by dpkg-shlibdeps.
# lintian reports no error; the warnings kept:
# - maintscript-calls-ldconfig (postinst, postrm): CPack adds an ldconfig call for any
#   shared object one folder below /usr/lib, here the VST2 plug-in in /usr/lib/vst, and has
#   no switch for it; the call is harmless and makes no file.
# - copyright-without-copyright-notice: lintian wants a year; the sources carry no
#   copyright year to copy.
# - no-manual-page [usr/bin/ZemlarkControl]: the Standalone app is a window with no
#   command-line options; the two command-line tools have their pages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zemlarkcontrol)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR KOR-Pell)
set(CPACK_PACKAGE_CONTACT "KOR-Pell <support@kor-pell.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # zemlarkcontrol_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kor-pell.example)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries with dlopen (the window, and XTest for the console's
# transport keys), so dpkg-shlibdeps cannot see them: named here (libx11-6 is computed,
# from the session host, which links it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libxtst6, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ardour")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DAW remote for the KOR-Pell Zemlark analogue console")
# CPack puts the summary first and indents the lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ZemlarkControl puts the channels of a Zemlark large-format analogue
console into a DAW: one plug-in instance per track claims a console
channel and mirrors its 108 controls (EQ, dynamics, faders, cuts, auxes,
inserts, automation switches) as automatable host parameters in both
directions over the network, so the DAW records console moves as
automation and plays automation back on the console. Audio passes
through unchanged.

This package contains the VST2, VST3 and LV2 plug-ins, a standalone
program, the user manual, a console simulator (zc-console-sim) for
trying it without a console, and a headless session host
(zc-session-host).")
include(CPack)
