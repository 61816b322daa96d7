# Put first on PYTHONPATH, this stands for a Python without matplotlib.
raise ImportError("No module named 'matplotlib' (hidden by the report tests)")
