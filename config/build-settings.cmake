# Build settings: values the build fixes but the code must not hard-wire.
# Override any of them at configure time with -D<NAME>=<value>.
set(ORV_FLAVOUR "release" CACHE STRING "Interface flavour: release, dev-local or dev-production")
set(ORV_MAKER_NAME "Quillfen." CACHE STRING "The maker's name as the product writes it (the Windows version block's publisher)")
set(ORV_MAKER_DOMAIN "quillfen.com" CACHE STRING "The maker's main domain (HTTP scope, CSP, update feed)")
set(ORV_PRODUCTION_ORIGIN "https://app.quillfen.com" CACHE STRING "Origin of the platform's production server")
set(ORV_MEDIA_ORIGIN "https://media.quillfencdn.com" CACHE STRING "HTTPS origin of the maker's media CDN")
set(ORV_ERROR_INGEST_DOMAIN "ingest.de.crashdesk.io" CACHE STRING "Regional ingest domain of the error-tracking service")
set(ORV_ERROR_ENDPOINT
  "https://3f9a1c7e5b2d40868d1f4b2a9e6c3d50@o4508823119.ingest.de.crashdesk.io/4508823119421520777"
  CACHE STRING "Error-tracking project endpoint (key@host/project)")
set(ORV_ERROR_ENVIRONMENT_VARIABLE "CRASHDESK_ENVIRONMENT" CACHE STRING
  "Environment variable that names the error-tracking environment")
set(ORV_UPDATE_ENDPOINT
  "https://quillfen.com/api/app/desktop-shell-updates/{{target}}/{{arch}}/{{current_version}}?app=mirvane"
  CACHE STRING "Update feed URL template")
set(ORV_UPDATE_PUBLIC_KEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODY0MDJEN0IxRTlDM0E1RgpSV1JmT3B3ZWV5MUFobzBmU3lxZWJEMVFlaHNzUFU1ZllIR0NrNlMxeHRmbytRRVNJelJGVm1kNAo="
  CACHE STRING "Base64 of the minisign public key that update packages must verify against")
set(ORV_WEBVIEW2_DOWNLOAD_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/" CACHE STRING
  "Download page of the Microsoft Edge WebView2 runtime, named where the runtime is missing (setup and program)")
# Windows code signing (osslsigncode): both set, the program, the uninstaller
# and the setup are signed; a failed signing fails the build.
set(ORV_SIGNING_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and its key")
set(ORV_SIGNING_PASSWORD_FILE "" CACHE FILEPATH "File holding the PKCS#12 file's password")
set(ORV_VERSION "${PROJECT_VERSION}" CACHE STRING "The program's version (MAJOR.MINOR.PATCH)")
# Tests build a second copy of the program stamped with this version, to update to.
set(ORV_E2E_NEXT_VERSION "" CACHE STRING "Also build orvesta_next with this version (end-to-end update tests)")
set(ORV_DEV_API_URL "http://127.0.0.1:8787" CACHE STRING "API origin of the development flavours")
set(ORV_ALLOW_AUTOMATION OFF CACHE BOOL
  "Honour --automation (remote control by WebKitWebDriver, throw-away storage, free navigation); test builds only")
