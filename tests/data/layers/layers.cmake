# The layers of the layer check's own test tree (tests/CMakeLists.txt runs the check on it).
talvero_layer(text)
talvero_layer(serial   text)
talvero_layer(link     serial text)
talvero_layer(console  link text)
# app includes nothing of link/: the arrow is refused as unused.
talvero_layer(app      console link)
# Layers inside a folder that is no layer.
talvero_layer(tools/sim    text)
talvero_layer(tools/smoke  serial)
