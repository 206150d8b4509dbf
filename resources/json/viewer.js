// Viewer of the JSON page: opening and closing nodes, the level buttons, tree and raw views, the filter,
// copying the document and showing and copying the JSONPath of a node. Runs inline under the page's content
// security policy, so it adds listeners and never evaluates text or writes HTML.
(function () {
    "use strict";

    var app = document.querySelector(".velto-json-app");
    if (!app) {
        return;
    }
    var byId = function (id) { return document.getElementById(id); };
    var treeView = byId("tree-view");
    var rawView = byId("raw-view");
    var statusPath = byId("status-path");
    var search = byId("json-search");

    var entities = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": "\"", "&#39;": "'" };

    // The document text, with the page's five entities decoded in one pass so "&amp;lt;" stays "&lt;".
    function documentText() {
        var data = byId("velto-raw-data");
        var text = data ? data.textContent : "";
        return text.replace(/&(?:amp|lt|gt|quot|#39);/g, function (entity) { return entities[entity]; });
    }

    function allNodes() {
        return app.querySelectorAll(".json-node");
    }

    function setCollapsed(node, collapsed) {
        node.classList.toggle("collapsed", collapsed);
    }

    // Nodes above `level` stay open, the others close, as when the page opens with that depth.
    function collapseToLevel(level) {
        allNodes().forEach(function (node) {
            setCollapsed(node, Number(node.getAttribute("data-level")) >= level);
        });
    }

    function copyText(text, done) {
        if (navigator.clipboard && navigator.clipboard.writeText) {
            navigator.clipboard.writeText(text).then(done, function () { copyWithSelection(text, done); });
        } else {
            copyWithSelection(text, done);
        }
    }

    // Older web views have no asynchronous clipboard but can copy a selection.
    function copyWithSelection(text, done) {
        var area = document.createElement("textarea");
        area.value = text;
        area.setAttribute("readonly", "");
        area.style.position = "fixed";
        area.style.opacity = "0";
        document.body.appendChild(area);
        area.select();
        var copied = false;
        try {
            copied = document.execCommand("copy");
        } catch (e) {
            copied = false;
        }
        document.body.removeChild(area);
        if (copied) {
            done();
        }
    }

    function flash(element, className) {
        element.classList.add(className);
        setTimeout(function () { element.classList.remove(className); }, 1200);
    }

    function on(id, handler) {
        var element = byId(id);
        if (element) {
            element.addEventListener("click", handler);
        }
    }

    on("btn-expand-all", function () {
        allNodes().forEach(function (node) { setCollapsed(node, false); });
    });
    on("btn-collapse-all", function () {
        allNodes().forEach(function (node) { setCollapsed(node, true); });
    });
    [1, 2, 3].forEach(function (level) {
        on("btn-lvl-" + level, function () { collapseToLevel(level); });
    });

    function showView(raw) {
        if (!treeView || !rawView) {
            return;
        }
        treeView.style.display = raw ? "none" : "";
        rawView.style.display = raw ? "" : "none";
        treeView.classList.toggle("active", !raw);
        rawView.classList.toggle("active", raw);
        byId("btn-view-tree").classList.toggle("active", !raw);
        byId("btn-view-raw").classList.toggle("active", raw);
    }
    on("btn-view-tree", function () { showView(false); });
    on("btn-view-raw", function () { showView(true); });

    on("btn-copy", function () {
        var button = byId("btn-copy");
        copyText(documentText(), function () {
            button.textContent = "Copied";
            setTimeout(function () { button.textContent = "Copy"; }, 1200);
        });
    });

    // A click on a caret, an opening bracket or a badge opens or closes its node; a click on any part of a
    // node selects it and shows its path.
    var selected = null;
    app.addEventListener("click", function (event) {
        var target = event.target;
        if (!(target instanceof Element) || !treeView || !treeView.contains(target)) {
            return;
        }
        var parent = target.parentElement;
        var isToggle = target.classList.contains("json-caret") || target.classList.contains("json-badge") ||
            (target.classList.contains("json-punct") && parent && parent.classList.contains("json-node") &&
                target === parent.children[1]);
        if (isToggle && parent) {
            parent.classList.toggle("collapsed");
        }
        if (target.closest("a")) {
            return;
        }
        var owner = target.closest("[data-path]");
        if (!owner || !statusPath) {
            return;
        }
        if (selected) {
            selected.classList.remove("selected");
        }
        selected = owner.classList.contains("json-node") ? null : owner;
        if (selected) {
            selected.classList.add("selected");
        }
        statusPath.textContent = owner.getAttribute("data-path");
    });

    if (statusPath) {
        statusPath.addEventListener("click", function () {
            copyText(statusPath.textContent, function () { flash(statusPath, "copied"); });
        });
    }

    // The row that holds the node a row belongs to, or null at the top level.
    function enclosingRow(row) {
        var node = row.parentElement && row.parentElement.parentElement;
        var holder = node && node.parentElement;
        return holder && holder.classList.contains("json-row") ? holder : null;
    }

    // The text of a row's key and scalar value, without the rows below it.
    function ownText(row) {
        var text = "";
        for (var i = 0; i < row.children.length; i++) {
            var child = row.children[i];
            if (child.classList.contains("json-key") || child.classList.contains("json-val")) {
                text += child.textContent + "\n";
            }
        }
        return text.toLowerCase();
    }

    // The filter keeps the rows whose key or value contains the text (ignoring case), everything inside
    // them, and the rows that lead to them, whose nodes it opens.
    function applyFilter(query) {
        var rows = app.querySelectorAll(".json-row");
        var needle = query.toLowerCase();
        var matched = new Set();
        var leading = new Set();
        var i;
        var row;
        if (needle) {
            // Backwards, so that every row is seen after the rows inside it.
            for (i = rows.length - 1; i >= 0; i--) {
                row = rows[i];
                if (ownText(row).indexOf(needle) >= 0) {
                    matched.add(row);
                }
                if (matched.has(row) || leading.has(row)) {
                    var holder = enclosingRow(row);
                    if (holder) {
                        leading.add(holder);
                    }
                }
            }
        }
        var revealed = new Set();
        for (i = 0; i < rows.length; i++) {
            row = rows[i];
            var up = enclosingRow(row);
            if (up && (matched.has(up) || revealed.has(up))) {
                revealed.add(row);
            }
            var shown = !needle || matched.has(row) || leading.has(row) || revealed.has(row);
            row.classList.toggle("filter-hidden", !shown);
            row.classList.toggle("filter-match", matched.has(row));
            if (matched.has(row) || leading.has(row)) {
                setCollapsed(row.parentElement.parentElement, false);
            }
        }
    }

    if (search) {
        var pending = null;
        search.addEventListener("input", function () {
            clearTimeout(pending);
            pending = setTimeout(function () { applyFilter(search.value.trim()); }, 120);
        });
        search.addEventListener("keydown", function (event) {
            if (event.key === "Escape") {
                search.value = "";
                applyFilter("");
            }
        });
    }
})();
