# Sourced by the benchmark scripts under bench/: how a script hands a figure to bench/report.
#   figure BENCHMARK FIGURE VALUE at_most|at_least LIMIT
# prints the figure as the one line the report reads (tab-separated, starting with "figure").
figure() {
    printf 'figure\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5"
}

# The ratio of two numbers with two decimals ("0.52"), as the scripts print them.
ratio() { echo "scale=2; $1 / $2" | bc -l | sed 's/^\./0./'; }
