// Viewer of the JSON page: builds the tree from the embedded document, opens and closes nodes, runs the level
// buttons, the tree and raw views, the filter and copying, and shows and copies the JSONPath of a node. Runs
// inline under the page's content security policy, so it builds elements, sets their text and adds
// listeners; it never evaluates text or writes HTML.
//
// The page carries the document once: compact JSON with sorted keys and numbers as written, one compact
// record per line for JSON Lines, or a bare value as it was read. The nodes open at the unfolding depth are
// built when the page loads, every other node when it is first opened, so the page grows with the document
// and not with its depth. A node's path is worked out from the nodes around it when it is clicked.
(function () {
    "use strict";

    var app = document.querySelector(".velto-json-app");
    if (!app) {
        return;
    }
    var byId = function (id) { return document.getElementById(id); };
    var treeView = byId("tree-view");
    var rawView = byId("raw-view");
    var treeRoot = treeView && treeView.querySelector(".tree-root");
    var statusPath = byId("status-path");
    var search = byId("json-search");

    var entities = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": "\"", "&#39;": "'" };

    // The embedded text, with the page's five entities decoded in one pass so "&amp;lt;" stays "&lt;".
    var dataElement = byId("velto-raw-data");
    var text = (dataElement ? dataElement.textContent : "")
        .replace(/&(?:amp|lt|gt|quot|#39);/g, function (entity) { return entities[entity]; });

    var QUOTE = 34, BACKSLASH = 92, COMMA = 44, COLON = 58, LINE_FEED = 10;
    var OPEN_OBJECT = 123, CLOSE_OBJECT = 125, OPEN_ARRAY = 91, CLOSE_ARRAY = 93;

    // ---- Reading the embedded text ----

    function isSpace(code) {
        return code === 32 || code === LINE_FEED || code === 13 || code === 9;
    }

    function skipSpaces(pos) {
        while (pos < text.length && isSpace(text.charCodeAt(pos))) {
            pos++;
        }
        return pos;
    }

    // The position after the string whose opening quote is at `pos`.
    function stringEnd(pos) {
        var from = pos + 1;
        for (;;) {
            var quote = text.indexOf("\"", from);
            if (quote < 0) {
                return text.length;
            }
            var backslashes = 0;
            while (text.charCodeAt(quote - 1 - backslashes) === BACKSLASH) {
                backslashes++;
            }
            if (backslashes % 2 === 0) {
                return quote + 1;
            }
            from = quote + 1;
        }
    }

    // The position after the number or literal that starts at `pos`.
    function wordEnd(pos) {
        while (pos < text.length) {
            var code = text.charCodeAt(pos);
            if (code === COMMA || code === CLOSE_OBJECT || code === CLOSE_ARRAY || isSpace(code)) {
                break;
            }
            pos++;
        }
        return pos;
    }

    function valueEnd(pos) {
        return text.charCodeAt(pos) === QUOTE ? stringEnd(pos) : wordEnd(pos);
    }

    function decodeString(token) {
        return token.indexOf("\\") < 0 ? token.slice(1, -1) : JSON.parse(token);
    }

    // The objects and arrays of the document, numbered in the order they open: where each opens and closes
    // in the text, how many members it has, whether it is an object, and the number of the first container
    // after everything inside it. In JSON Lines, container 0 is the list of records, one per line.
    var opens = [], closes = [], counts = [], afters = [], objects = [];
    var isLines = !!treeRoot && treeRoot.hasAttribute("data-lines");

    function addContainer(pos, isObject) {
        opens.push(pos);
        closes.push(pos);
        counts.push(0);
        afters.push(0);
        objects.push(isObject);
        return opens.length - 1;
    }

    // Calls visit(code, pos) for every brace, bracket, comma and colon outside strings, in order.
    function eachPunctuation(visit) {
        var pos = 0;
        while (pos < text.length) {
            var code = text.charCodeAt(pos);
            if (code === QUOTE) {
                pos = stringEnd(pos);
                continue;
            }
            if (code === OPEN_OBJECT || code === OPEN_ARRAY || code === CLOSE_OBJECT || code === CLOSE_ARRAY ||
                code === COMMA || code === COLON) {
                visit(code, pos);
            }
            pos++;
        }
    }

    function isEmptyContainerEnd(pos) {
        var before = text.charCodeAt(pos - 1);
        return before === OPEN_OBJECT || before === OPEN_ARRAY;
    }

    // One pass over the text. The text is compact, so a container has one member more than the commas at its
    // own level, or none when it closes right after it opens.
    function indexContainers() {
        var stack = [];
        if (isLines) {
            stack.push(addContainer(-1, false));
        }
        eachPunctuation(function (code, pos) {
            if (code === OPEN_OBJECT || code === OPEN_ARRAY) {
                stack.push(addContainer(pos, code === OPEN_OBJECT));
            } else if (code === CLOSE_OBJECT || code === CLOSE_ARRAY) {
                var closed = stack.pop();
                closes[closed] = pos;
                afters[closed] = opens.length;
                if (!isEmptyContainerEnd(pos)) {
                    counts[closed]++;
                }
            } else if (code === COMMA) {
                counts[stack[stack.length - 1]]++;
            }
        });
        if (isLines) {
            // One record per line, none of them empty.
            closes[0] = text.length;
            afters[0] = opens.length;
            counts[0] = 1;
            for (var pos = text.indexOf("\n"); pos >= 0; pos = text.indexOf("\n", pos + 1)) {
                counts[0]++;
            }
        }
    }

    // Calls visit(keyToken, start, end, child) for every member of container `id` in order: the key as
    // written (null in an array), where the value starts and ends in the text, and the number of the value's
    // container, or -1 for a scalar. Nested containers are stepped over, not read.
    function eachMember(id, visit) {
        var end = closes[id];
        var pos = opens[id] + 1;
        var next = id + 1;
        for (;;) {
            pos = skipSpaces(pos);
            if (pos >= end) {
                return;
            }
            var key = null;
            if (objects[id]) {
                var keyEnd = stringEnd(pos);
                key = text.slice(pos, keyEnd);
                pos = keyEnd + 1;
            }
            var code = text.charCodeAt(pos);
            if (code === OPEN_OBJECT || code === OPEN_ARRAY) {
                var child = next;
                next = afters[child];
                visit(key, pos, closes[child] + 1, child);
                pos = closes[child] + 1;
            } else {
                var scalarEnd = valueEnd(pos);
                visit(key, pos, scalarEnd, -1);
                pos = scalarEnd;
            }
            pos = skipSpaces(pos);
            if (text.charCodeAt(pos) === COMMA) {
                pos++;
            }
        }
    }

    // ---- Building the tree ----

    // The number of every container element's container, and the elements whose members are not built yet.
    var containerIds = new WeakMap();
    var unbuilt = new WeakSet();
    var filterNeedle = "";

    // Elements are cloned from these models, which costs less than creating and classing them one by one.
    var models = {};

    function span(className, content) {
        var key = className + "\u0000" + (content === undefined ? "" : content);
        var model = models[key];
        if (!model) {
            model = models[key] = document.createElement("span");
            model.className = className;
            if (content !== undefined) {
                model.textContent = content;
            }
        }
        return model.cloneNode(true);
    }

    function spanWithText(className, content) {
        var element = span(className);
        element.textContent = content;
        return element;
    }

    // `role` is what a screen reader takes the element for; each class has one.
    function div(className, role) {
        var model = models[className];
        if (!model) {
            model = models[className] = document.createElement("div");
            model.className = className;
            if (role) {
                model.setAttribute("role", role);
            }
        }
        return model.cloneNode(false);
    }

    function scalarElement(token) {
        var first = token.charCodeAt(0);
        if (first === QUOTE) {
            var value = decodeString(token);
            var element = span("json-val json-string");
            if (value.startsWith("https://") || value.startsWith("http://")) {
                var link = document.createElement("a");
                link.setAttribute("href", value);
                link.className = "json-link";
                link.setAttribute("target", "_blank");
                link.textContent = value;
                element.append("\"", link, "\"");
            } else {
                element.textContent = "\"" + value + "\"";
            }
            return element;
        }
        if (token === "true" || token === "false") {
            return span("json-val json-boolean", token);
        }
        return token === "null" ? span("json-val json-null", token) : spanWithText("json-val json-number", token);
    }

    function badge(count, isObject) {
        var noun = isObject ? (count === 1 ? " key" : " keys") : (count === 1 ? " item" : " items");
        return spanWithText("json-badge", count + noun);
    }

    // The element of container `id` at `level`, with its members built when the level is below `openBelow`.
    function containerElement(id, level, openBelow) {
        var isObject = objects[id];
        var node = div(isObject ? "json-node json-object" : "json-node json-array");
        node.setAttribute("data-level", String(level));
        node.appendChild(span("json-caret"));
        node.appendChild(span("json-punct", isObject ? "{" : "["));
        if (counts[id] > 0) {
            node.appendChild(badge(counts[id], isObject));
            unbuilt.add(node);
        }
        node.appendChild(span("json-punct", isObject ? "}" : "]"));
        containerIds.set(node, id);
        if (level < openBelow) {
            buildMembers(node, openBelow);
        } else {
            node.classList.add("collapsed");
        }
        return node;
    }

    // The tree item that holds `node` says whether the node is open, once it has members to show: the row of
    // its key, or the node itself at the top.
    function markExpanded(node) {
        if (!(counts[containerIds.get(node)] > 0)) {
            return;
        }
        var row = node.parentElement;
        var item = row && row.classList.contains("json-row") ? row : node;
        item.setAttribute("aria-expanded", String(!node.classList.contains("collapsed")));
    }

    function close(node) {
        node.classList.add("collapsed");
        markExpanded(node);
    }

    function levelOf(node) {
        return Number(node.getAttribute("data-level"));
    }

    // Builds the rows of a node whose members are not built yet; the nodes among them are open when their
    // level is below `openBelow`.
    function buildMembers(node, openBelow) {
        if (!unbuilt.has(node)) {
            return;
        }
        unbuilt.delete(node);
        var id = containerIds.get(node);
        var level = levelOf(node) + 1;
        var last = counts[id] - 1;
        var index = 0;
        var children = div("json-children", "group");
        eachMember(id, function (key, start, end, child) {
            var row = div("json-row", "treeitem");
            if (key !== null) {
                row.appendChild(spanWithText("json-key", "\"" + decodeString(key) + "\""));
                row.appendChild(span("json-punct", ": "));
            }
            var value = child < 0 ? scalarElement(text.slice(start, end)) : containerElement(child, level, openBelow);
            row.appendChild(value);
            if (child >= 0) {
                markExpanded(value);
            }
            if (index++ < last) {
                row.appendChild(span("json-punct", ","));
            }
            children.appendChild(row);
        });
        node.insertBefore(children, node.lastChild);
        // Rows built while a filter is active get its marks; nodes built inside others are marked with them.
        if (filterNeedle && node.isConnected) {
            markRows(node, !!node.closest(".filter-match"));
        }
    }

    function open(node, openBelow) {
        buildMembers(node, openBelow);
        node.classList.remove("collapsed");
        markExpanded(node);
    }

    function buildTree() {
        if (!treeRoot) {
            return;
        }
        indexContainers();
        var depth = Number(treeRoot.getAttribute("data-depth") || 2);
        var openBelow = depth < 0 ? Infinity : depth;
        var first = skipSpaces(0);
        var code = text.charCodeAt(first);
        var top = null;
        if (isLines || code === OPEN_OBJECT || code === OPEN_ARRAY) {
            top = containerElement(0, 0, openBelow);
        } else if (first < text.length) {
            top = scalarElement(text.slice(first, valueEnd(first)));
        }
        if (top) {
            top.setAttribute("role", "treeitem");
            treeRoot.appendChild(top);
            markExpanded(top);
        }
    }

    function allNodes() {
        return app.querySelectorAll(".json-node");
    }

    // The node holding a row's value when the value is an object or array: after the key and its colon, if
    // there is a key.
    function valueNode(row) {
        var value = row.firstElementChild;
        if (value.classList.contains("json-key")) {
            value = value.nextElementSibling.nextElementSibling;
        }
        return value.classList.contains("json-node") ? value : null;
    }

    // The element holding a node's rows once they are built: after its caret, bracket and badge.
    function membersOf(node) {
        var members = node.children[3];
        return members && members.classList.contains("json-children") ? members : null;
    }

    // ---- Paths ----

    // A key as a JSONPath segment's quoted text: a JSON string with \u escapes for every control character.
    function quotedKey(key) {
        return "\"" + key.replace(/["\\\u0000-\u001f]/g, function (c) {
            if (c === "\"" || c === "\\") {
                return "\\" + c;
            }
            return "\\u00" + (c.charCodeAt(0) < 16 ? "0" : "") + c.charCodeAt(0).toString(16);
        }) + "\"";
    }

    // The JSONPath of a key, a value or a node: its row's key or index, and those of the rows around it.
    function pathOf(element) {
        var segments = [];
        for (var row = element.parentElement; row && row.classList.contains("json-row");
            row = row.parentElement.parentElement.parentElement) {
            var key = row.firstElementChild;
            if (key.classList.contains("json-key")) {
                segments.push("[" + quotedKey(key.textContent.slice(1, -1)) + "]");
            } else {
                segments.push("[" + Array.prototype.indexOf.call(row.parentElement.children, row) + "]");
            }
        }
        return "$" + segments.reverse().join("");
    }

    // ---- The filter ----

    // The text of a key and of a scalar value as the tree shows them.
    function shownText(token) {
        return token.charCodeAt(0) === QUOTE ? "\"" + decodeString(token) + "\"" : token;
    }

    // For every container, whether a key or scalar value inside it, at any depth, contains the needle
    // (ignoring case). Containers are numbered in document order, so those inside one come after it.
    function containersWithMatches(needle) {
        var hits = new Uint8Array(opens.length);
        var contains = function (token) {
            return shownText(token).toLowerCase().indexOf(needle) >= 0;
        };
        for (var id = opens.length - 1; id >= 0; id--) {
            eachMember(id, function (key, start, end, child) {
                if (!hits[id] && ((key !== null && contains(key)) ||
                    (child < 0 ? contains(text.slice(start, end)) : hits[child]))) {
                    hits[id] = 1;
                }
            });
        }
        return hits;
    }

    // Opens every node that holds a match, and the nodes that lead to it.
    function openMatches(node, hits) {
        if (!hits[containerIds.get(node)]) {
            return;
        }
        open(node, levelOf(node) + 1);
        var rows = membersOf(node).children;
        for (var i = 0; i < rows.length; i++) {
            var inner = valueNode(rows[i]);
            if (inner) {
                openMatches(inner, hits);
            }
        }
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

    var hitsOfFilter = null;

    // Marks the built rows of `node` and below: shown when they match, lead to a match or lie inside a
    // matching row (`revealed`), hidden otherwise; every row is shown when there is no filter.
    function markRows(node, revealed) {
        var members = membersOf(node);
        if (!members) {
            return;
        }
        for (var i = 0; i < members.children.length; i++) {
            var row = members.children[i];
            var inner = valueNode(row);
            var matched = !!filterNeedle && ownText(row).indexOf(filterNeedle) >= 0;
            var leading = !!filterNeedle && !!inner && !!hitsOfFilter[containerIds.get(inner)];
            row.classList.toggle("filter-hidden", !(!filterNeedle || matched || leading || revealed));
            row.classList.toggle("filter-match", matched);
            if (inner) {
                markRows(inner, revealed || matched);
            }
        }
    }

    function applyFilter(query) {
        var needle = query.toLowerCase();
        var root = treeRoot && treeRoot.firstElementChild;
        filterNeedle = "";
        hitsOfFilter = needle ? containersWithMatches(needle) : null;
        if (root && root.classList.contains("json-node")) {
            if (needle) {
                openMatches(root, hitsOfFilter);
            }
            filterNeedle = needle;
            markRows(root, false);
        }
    }

    // ---- Raw text ----

    // The document as the raw view shows it and Copy copies it: JSON pretty-printed with two spaces per level,
    // JSON Lines and bare values as they are.
    function formattedText() {
        var first = text.charCodeAt(skipSpaces(0));
        if (isLines || (first !== OPEN_OBJECT && first !== OPEN_ARRAY)) {
            return text;
        }
        var parts = [];
        var indents = ["\n"];
        var depth = 0;
        var start = 0;
        var newLine = function () {
            while (indents.length <= depth) {
                indents.push(indents[indents.length - 1] + "  ");
            }
            parts.push(indents[depth]);
        };
        // Empty objects and arrays stay on one line.
        eachPunctuation(function (code, pos) {
            if (code === OPEN_OBJECT || code === OPEN_ARRAY) {
                var next = text.charCodeAt(pos + 1);
                if (next !== CLOSE_OBJECT && next !== CLOSE_ARRAY) {
                    parts.push(text.slice(start, pos + 1));
                    depth++;
                    newLine();
                    start = pos + 1;
                }
            } else if (code === CLOSE_OBJECT || code === CLOSE_ARRAY) {
                if (!isEmptyContainerEnd(pos)) {
                    parts.push(text.slice(start, pos));
                    depth--;
                    newLine();
                    start = pos;
                }
            } else if (code === COMMA) {
                parts.push(text.slice(start, pos + 1));
                newLine();
                start = pos + 1;
            } else {
                parts.push(text.slice(start, pos + 1), " ");
                start = pos + 1;
            }
        });
        parts.push(text.slice(start));
        return parts.join("");
    }

    // ---- Controls ----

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
        allNodes().forEach(function (node) { open(node, Infinity); });
    });
    on("btn-collapse-all", function () {
        allNodes().forEach(close);
    });
    // Nodes above the level stay open, the others close, as when the page opens with that depth.
    [1, 2, 3].forEach(function (level) {
        on("btn-lvl-" + level, function () {
            allNodes().forEach(function (node) {
                if (levelOf(node) >= level) {
                    close(node);
                } else {
                    open(node, level);
                }
            });
        });
    });

    function showView(raw) {
        if (!treeView || !rawView) {
            return;
        }
        if (raw && !rawView.firstChild) {
            rawView.textContent = formattedText();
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
        copyText(rawView && rawView.firstChild ? rawView.textContent : formattedText(), function () {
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
            if (parent.classList.contains("collapsed")) {
                open(parent, levelOf(parent) + 1);
            } else {
                close(parent);
            }
        }
        if (target.closest("a")) {
            return;
        }
        var owner = target.closest(".json-key, .json-val, .json-node");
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
        statusPath.textContent = pathOf(owner);
    });

    if (statusPath) {
        statusPath.addEventListener("click", function () {
            copyText(statusPath.textContent, function () { flash(statusPath, "copied"); });
        });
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

    buildTree();
})();
