# The layers, each folder with the folders it stands on: what its sources may include
# (cmake/check_layers.cmake) and what its libraries may link (talvero_check_layers).
set(below_text "")
set(below_explain "")
set(below_serial text)
set(below_ports text)
set(below_link serial ports text)
set(below_procedures link serial ports text)
set(below_console explain link serial ports text)
set(below_app console procedures explain link serial ports text)
set(below_tools serial text)
set(layers text explain serial ports link procedures console app tools)
