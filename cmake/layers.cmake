# The layers: one line per folder, lowest first, naming the folders below it that its
# sources include and its targets link. These arrows are all the tree has: an include or a
# link along any other (up, sideways, or down where no arrow is listed) is refused, and so is
# an arrow nothing uses (cmake/check_layers.cmake, talvero_check_layers). A new layer is one
# new line, under the layers it uses.
#
#             folder      uses
talvero_layer(text)
# What the module's answers mean, for the log's tooltips: it reads the lines with text/'s
# answer readers, as the procedures do.
talvero_layer(explain     text)
talvero_layer(serial      text)
talvero_layer(ports       text)
talvero_layer(link        serial text)
talvero_layer(procedures  link text)
talvero_layer(console     explain serial ports text)
talvero_layer(app         console procedures link serial ports text)
# The simulated module uses nothing of the program; the Windows smoke program only the
# serial facility.
talvero_layer(tools/modem)
talvero_layer(tools/win_smoke serial)
