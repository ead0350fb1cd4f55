#pragma once
// Stands for a folder of the project that is no layer.
