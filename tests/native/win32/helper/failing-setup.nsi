; A setup for version 1.2.0 that gives up at once with exit code 5, for the
; update tests: makensis -DOUTFILE=path failing-setup.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"
VIProductVersion "1.2.0.0"
VIAddVersionKey "ProductName" "Orvesta"
VIAddVersionKey "FileVersion" "1.2.0"

Function .onInit
  SetErrorLevel 5
  Quit
FunctionEnd

Section
SectionEnd
